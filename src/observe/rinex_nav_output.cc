#include "observe/rinex_nav_output.h"

#include <variant>

#include "gnss/rtcm_time.h"

namespace observe {

RinexNavOutput::RinexNavOutput(int fd, std::string output, std::string program)
    : file_(std::move(program), util::Time::Now()),
      writer_(fd, std::move(output), "RINEX navigation lines") {}

void RinexNavOutput::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame) return;
  const gnss::FrameInfo& f = *e.frame;
  // The transmission time of an ephemeris is taken as the time of the last
  // observation before it, of any kind.
  if (f.msmHeader && !f.timeOutOfRange) dataTime_ = f.time;
  if (f.decoded == nullptr || f.decodeFailed || f.decoded->failure) return;
  const rtcm::Record& r = f.decoded->record;
  if (const auto* o = std::get_if<rtcm::LegacyObservations>(&r)) {
    const util::Time near = dataTime_.IsZero() ? f.time : dataTime_;
    if (const auto tow = o->GpsTow(static_cast<uint32_t>(gnss::Time2GpsT(near) * 1000))) {
      dataTime_ = gnss::TOW2Time(near, *tow);
    }
    return;
  }
  if (const auto* p = std::get_if<rtcm::SystemParameters>(&r)) {
    leap_ = p->leap_seconds;
    file_.SetLeapSeconds(leap_);
    return;
  }
  rinex::NavContext ctx;
  ctx.data_time = dataTime_.IsZero() ? f.time : dataTime_;
  if (leap_ >= 0) ctx.leap_seconds = leap_;
  submit(file_.Take(r, ctx, text_));
}

void RinexNavOutput::submit(int lines) {
  if (lines == 0) return;
  buf_.assign(text_.begin(), text_.end());
  writer_.Submit(buf_, text_.size(), static_cast<uint64_t>(lines));
  text_.clear();
}

void RinexNavOutput::Finish() {
  submit(file_.Finish(text_));
  writer_.Finish();
}

}  // namespace observe
