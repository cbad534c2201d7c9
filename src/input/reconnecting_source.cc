#include "input/reconnecting_source.h"

#include <algorithm>
#include <thread>

namespace input {

Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds max)
    : first_(first), max_(std::max(first, max)), next_(first) {}

std::chrono::milliseconds Backoff::Next() {
  const auto now = next_;
  next_ = std::min(max_, next_ * 2);
  return now;
}

std::string SecondsText(std::chrono::milliseconds d) {
  const long long ms = d.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string frac = std::to_string(1000 + ms % 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    text += "." + frac;
  }
  return text + " s";
}

ReconnectingSource::ReconnectingSource(std::string name, Connector connect, Settings settings,
                                       Notice notice)
    : name_(std::move(name)),
      connect_(std::move(connect)),
      settings_(settings),
      notice_(std::move(notice)),
      backoff_(settings.first_pause, settings.max_pause) {}

ReadOutcome ReconnectingSource::Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) {
  if (!failed_.empty()) return ReadOutcome::Error(failed_);
  const auto now = Clock::now();
  if (!conn_) {
    if (now < resume_at_) {
      // Whole milliseconds: some systems' sleeps drop a fraction, and the pause would be polled.
      std::this_thread::sleep_for(
          std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(resume_at_ - now)));
      return ReadOutcome::Retry();
    }
    conn_ = connect_();
    announced_ = false;
    waited_ = {};
    received_ = 0;
    if (ever_established_) ++attempt_;
  }
  // Never zero: the loss is decided by a read that looked.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(settings_.silence - waited_);
  const auto before = Clock::now();
  const ReadOutcome r =
      conn_->Read(buf, std::max(std::min(left, timeout), std::chrono::milliseconds(1)));
  const auto spent = Clock::now() - before;
  if (!announced_ && conn_->Established()) {
    announced_ = true;
    if (!ever_established_) {
      say("connected (" + conn_->Form() + ")");
    } else {
      say("reconnected (" + conn_->Form() + ") at attempt " + std::to_string(attempt_));
    }
    ever_established_ = true;
    attempt_ = 0;
    if (settings_.on_link) settings_.on_link(true);
  }
  const uint64_t received = conn_->Received();
  const bool arrived = received != received_;
  received_ = received;
  switch (r.status) {
    case ReadStatus::kData:
      waited_ = {};
      bytes_since_break_ = true;
      backoff_.Reset();
      return r;
    case ReadStatus::kEnd:
      return lost("closed by the other end");
    case ReadStatus::kError:
      return lost(r.error);
    case ReadStatus::kRetry:
    case ReadStatus::kBreak:
      break;
  }
  waited_ = arrived ? Clock::duration{} : waited_ + spent;
  if (waited_ >= settings_.silence) {
    if (conn_->Established()) return lost("no data for " + SecondsText(settings_.silence));
    const std::string refusal = conn_->Refusal();
    return lost(refusal.empty() ? "no answer within " + SecondsText(settings_.silence) : refusal);
  }
  return ReadOutcome::Retry();
}

ReadOutcome ReconnectingSource::lost(const std::string& reason) {
  const bool stood = conn_->Established();
  conn_.reset();
  if (stood && settings_.on_link) settings_.on_link(false);
  if (!ever_established_) {
    failed_ = reason;
    return ReadOutcome::Error(failed_);
  }
  if (!settings_.reconnect) {
    failed_ = "connection lost (" + reason + ")";
    return ReadOutcome::Error(failed_);
  }
  const auto pause = backoff_.Next();
  resume_at_ = Clock::now() + pause;
  if (stood) {
    say("connection lost (" + reason + "); reconnecting in " + SecondsText(pause));
  } else {
    say("reconnection attempt " + std::to_string(attempt_) + " failed (" + reason + "); next in " +
        SecondsText(pause));
  }
  if (!bytes_since_break_) return ReadOutcome::Retry();
  bytes_since_break_ = false;
  return ReadOutcome::Break();
}

void ReconnectingSource::say(const std::string& text) {
  if (notice_) notice_("rtcmscope: " + name_ + ": " + text);
}

}  // namespace input
