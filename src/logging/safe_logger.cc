#include "logging/safe_logger.h"

#include <utility>

#include "logging/caller_source.h"
#include "logging/log_format.h"
#include "logging/record_pool.h"
#include "util/panic.h"
#include "util/platform.h"
#include "util/sprintf.h"
#include "util/stream_tag.h"

namespace logging {

SafeLogger::SafeLogger(int max, OverflowPolicy policy)
    : maxcachenum(max),
      tail_here_above_(max > 0 ? static_cast<uint64_t>(max) / 2 : 512),
      queue_(max),
      policy_(policy) {
  (void)defaultSkip;
}

SafeLogger::~SafeLogger() = default;

std::shared_ptr<SafeLogger> NewSafeLogger(int maxcachenum, OverflowPolicy policy) {
  auto logger = std::make_shared<SafeLogger>(maxcachenum, policy);
  logger->innerStart();
  return logger;
}

void SafeLogger::SetWarningClock(std::function<SteadyTime()> clock) {
  util::MutexLock lk(warn_mu_);
  warn_clock_ = std::move(clock);
}

void SafeLogger::AddWriter(std::shared_ptr<ILogWriter> writer) {
  if (!writer) return;
  util::MutexLock lk(writers_mu_);
  writers_.push_back(std::move(writer));
  writers_added_ = true;
}

void SafeLogger::innerStart() {
  closeFlag.store(0);
  worker_running_.store(true);
  // Registered here, before the task exists, so a Close right after start waits.
  closeW.Add(1);
  std::shared_ptr<SafeLogger> self = shared_from_this();
  if (!util::StartTaskFunc([self] { self->worker(); })) {
    worker_running_.store(false);
    queue_.ConsumerGone();
    closeW.Done();
  }
}

void SafeLogger::Close() {
  int expected = 0;
  if (!closeFlag.compare_exchange_strong(expected, 1)) return;
  // The end goes behind everything queued so far; it is not held to the limit.
  queue_.PushOverLimit(Entry{Entry::Kind::End, nullptr, 0});
  closeW.Wait();
}

bool SafeLogger::WaitWritten(std::chrono::milliseconds max) {
  auto all_written = [this] { return written_records_.load() == queued_records_.load(); };
  if (!worker_running_.load()) return all_written();
  const uint64_t seq = flush_req_seq_.fetch_add(1) + 1;
  queue_.PushOverLimit(Entry{Entry::Kind::Flush, nullptr, seq});
  const auto deadline = std::chrono::steady_clock::now() + max;
  util::MutexLock lk(flush_mu_);
  while (flushed_seq_ < seq) {
    // The worker's end wakes us too: workerExit signals under flush_mu_.
    if (!worker_running_.load()) return all_written();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return false;
    flush_cv_.WaitFor(flush_mu_, left);
  }
  return true;
}

void SafeLogger::Log(LogCall call, std::string_view type, std::string_view format,
                     std::span<const util::Value> values, const std::source_location& caller) {
  LogMsgf(type, LevelOf(call), caller, HasFormat(call) ? format : std::string_view(), values);
}

void SafeLogger::LogText(LogCall call, std::string_view type, std::string& text,
                         DeferredTextPtr tail, const std::source_location& caller) {
  std::shared_ptr<LogRecord> rec = newRecord(caller);
  const size_t room = text.size() + (tail ? tail->SizeHint() : 0);
  if (room <= kRoomyText) {
    // Copied: a short line fits the pooled record's room, and the caller's
    // buffer keeps its own.
    rec->Msg.assign(text);
  } else if (!tail) {
    // A long line is handed over, and the caller's buffer is refilled from the
    // stash of long texts' buffers.
    rec->Msg.swap(text);
    TakeRoomyBuffer(text, 0);
  } else {
    // Room for the tail now, from the stash, so that neither thread grows it.
    TakeRoomyBuffer(rec->Msg, room);
    rec->Msg.reserve(room);
    rec->Msg.assign(text);
  }
  text.clear();
  if (tail) {
    if (Unwritten() > tail_here_above_) {
      tail->AppendTo(rec->Msg);
    } else {
      rec->Tail = std::move(tail);
    }
  }
  queueRecord(std::move(rec), LevelOf(call), type);
}

void SafeLogger::LogMsgf(std::string_view type, LogLevel level, const std::source_location& caller,
                         std::string_view format, std::span<const util::Value> values) {
  std::shared_ptr<LogRecord> rec = newRecord(caller);
  if (format.empty()) {
    rec->Msg = util::JoinValues(values);
  } else if (!values.empty()) {
    util::AppendSprintf(rec->Msg, format, values);
  } else {
    // Without values the format is not scanned: a "%" in it stays as it is.
    rec->Msg.assign(format);
  }
  queueRecord(std::move(rec), level, type);
}

std::shared_ptr<LogRecord> SafeLogger::newRecord(const std::source_location& caller) {
  std::shared_ptr<LogRecord> rec = NewPooledLogRecord();
  AppendCallerSource(rec->Source, caller);
  return rec;
}

void SafeLogger::queueRecord(std::shared_ptr<LogRecord> rec, LogLevel level,
                             std::string_view type) {
  rec->Created = NowLocalFast();
  rec->Level = level;
  rec->Typestr.assign(type);
  rec->Stream.assign(util::ThreadStream());
  innerPushCache(std::move(rec));
}

void SafeLogger::innerPushCache(std::shared_ptr<LogRecord> record) {
  // Counted before the worker can see it, so written never passes queued.
  queued_records_.fetch_add(1);
  Entry e{Entry::Kind::Record, std::move(record), 0};
  // Once the worker has gone the queue no longer makes a Block caller wait: it
  // refuses a full queue as for Drop (BoundedChannel::ConsumerGone).
  const bool queued =
      policy_ == OverflowPolicy::Block ? queue_.Push(std::move(e)) : queue_.TryPush(std::move(e));
  if (queued) return;
  queued_records_.fetch_sub(1);
  dropped_.fetch_add(1);
  warnOverflow();
}

void SafeLogger::warnOverflow() {
  if (!warn_mu_.TryLock()) return;
  const SteadyTime now = warn_clock_ ? warn_clock_() : std::chrono::steady_clock::now();
  if (!warned_ || now - check_overload_output_t > kWarnPeriod) {
    const auto [writer, ms] = curWrite();
    const std::string who = writer != nullptr ? writer->Describe() : "none";
    util::WriteStderr(
        util::Sprintf("[%s]日志堆积[%d]已经满了, 最大缓存数量[%d], 压入日志将被忽略, "
                      "当前日志执行:%v, 耗时:%d ms\n",
                      NowString(), queue_.Size(), maxcachenum, who, ms));
    check_overload_output_t = now;
    warned_ = true;
  }
  warn_mu_.Unlock();
}

}  // namespace logging
