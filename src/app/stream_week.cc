#include "app/stream_week.h"

#include <cstdio>
#include <vector>

#include "gnss/rtcm3_raw_buf.h"
#include "gnss/rtcm_time.h"
#include "input/file_source.h"
#include "util/sprintf.h"
#include "util/stream_tag.h"

namespace app {

namespace {

bool CarriesHint(uint16_t msg) {
  return msg == 1013 || msg == 1019 || msg == 1042 || msg == 1045 || msg == 1046;
}

std::span<const uint8_t> Payload(std::span<const uint8_t> frame) {
  return frame.size() >= 6 ? frame.subspan(3, frame.size() - 6) : frame.subspan(0, 0);
}

int64_t WeekOf(const util::Time& t) {
  const int64_t s = t.sec - gnss::GpsEpoch.sec;
  return s >= 0 ? s / 604800 : -((-s + 604799) / 604800);
}

}  // namespace

ReadAhead FindTimeHint(const std::string& path, util::Time now) {
  // Only a regular file can be read twice; a FIFO would lose what is read here.
  util::StatusOr<std::unique_ptr<input::FileSource>> file = input::FileSource::Open(path);
  if (!file.ok() || !file.value()->regular()) return {};
  std::optional<rtcm::TimeHint> found;     // a 1013's, which ends the search
  std::optional<rtcm::TimeHint> fallback;  // the first ephemeris's
  rtcm::Decoded decoded;
  gnss::Rtcm3RawBuf frames("");
  frames.OnErr = [](int, const std::string&) { return true; };
  frames.OnRtcmBuf = [&](std::span<const uint8_t> frame) {
    if (found) return;
    const std::span<const uint8_t> payload = Payload(frame);
    const uint16_t msg = rtcm::MessageNumber(payload);
    if (!CarriesHint(msg) || (fallback && msg != 1013)) return;
    rtcm::Decode(payload, decoded);
    std::optional<rtcm::TimeHint> h = rtcm::TimeHintOf(decoded, now);
    if (!h) return;
    (msg == 1013 ? found : fallback) = h;
  };
  std::vector<uint8_t> block(1 << 20);
  while (!found) {
    const input::ReadOutcome r = file.value()->Read(block, std::chrono::milliseconds(0));
    if (r.status != input::ReadStatus::kData) break;
    frames.InputBlockBuf(std::span<const uint8_t>(block.data(), r.size));
  }
  return {true, found ? found : fallback};
}

std::string AutoStartNotice(const ReadAhead& a) {
  const std::optional<rtcm::TimeHint>& hint = a.hint;
  if (!a.possible) {
    return "rtcmscope: -rtcm-start auto: this input cannot be read ahead; the clock gives the "
           "week, and a warning follows if the stream's own messages say another";
  }
  if (!hint) {
    return "rtcmscope: -rtcm-start auto: no 1013 or GPS, BeiDou or Galileo ephemeris in the "
           "input; the clock gives the week";
  }
  return util::Sprintf("rtcmscope: -rtcm-start auto: GPS week %d (%s) from message %d", hint->week,
                       util::DateTimeString2(hint->time), hint->msg);
}

RunConfig WithAutoStart(const RunConfig& config) {
  if (!config.rtcm_start_auto) return config;
  const input::InputName& in = config.input.input;
  ReadAhead a;
  if (in.kind == input::InputName::Kind::kFile) a = FindTimeHint(in.path, util::Time::Now());
  std::fprintf(stderr, "%s\n", AutoStartNotice(a).c_str());
  RunConfig c = config;
  if (a.hint) c.rtcm_start = a.hint->time;
  return c;
}

void WeekCheck::OnEvent(const gnss::AnalysisEvent& e) {
  if (done_ || e.kind != gnss::EventKind::kFrame) return;
  const gnss::FrameInfo& f = *e.frame;
  if (!CarriesHint(f.msgid)) return;
  const rtcm::Decoded* d = f.decoded;
  if (d == nullptr) {
    rtcm::Decode(Payload(f.frame), decoded_);
    d = &decoded_;
  }
  const std::optional<rtcm::TimeHint> h = rtcm::TimeHintOf(*d, now_);
  if (!h) return;
  done_ = true;
  const int64_t placed = WeekOf(f.time);
  if (placed == h->week) return;
  std::fprintf(stderr,
               "%srtcmscope: warning: message %d dates the stream to GPS week %lld (%s), but its "
               "times are placed in week %lld from the clock (no -rtcm-start given); "
               "-rtcm-start auto takes the week from the stream\n",
               util::ThreadStreamTag().c_str(), f.msgid, static_cast<long long>(h->week),
               util::DateTimeString2(h->time).c_str(), static_cast<long long>(placed));
}

}  // namespace app
