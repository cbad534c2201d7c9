#include "app/window_watch.h"

#include "gnss/rtcm3_raw_buf.h"
#include "gnss/rtcm_time.h"
#include "util/sprintf.h"

namespace app {

namespace {

int64_t GpsWeek(const util::Time& t) {
  const int64_t s = t.sec - gnss::GpsEpoch.sec;
  return s >= 0 ? s / 604800 : -((-s + 604799) / 604800);
}

}  // namespace

std::string WindowOrderWarning(const util::Time& filterstart, const util::Time& filterend) {
  if (filterstart.IsZero() || filterend.IsZero() || filterstart < filterend) return {};
  return util::Sprintf(
      "warning: -show-start %s is not before -show-end %s: no message can lie between them",
      util::DateTimeString2(filterstart), util::DateTimeString2(filterend));
}

WindowWatch::WindowWatch(const gnss::GnssRtcmAnalyzer& ana, util::Time filterstart,
                         util::Time filterend, bool refGiven)
    : ana_(ana),
      window_(ana, filterstart, filterend),
      filterstart_(filterstart),
      filterend_(filterend),
      refGiven_(refGiven) {}

void WindowWatch::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame) return;
  const gnss::FrameInfo& f = *e.frame;
  ++frames_;
  if (window_(f.msgid, f.tow, gnss::kPrintMain, {})) ++passed_;
  if ((gnss::RtcmIsMsm4(f.msgid) || gnss::RtcmIsMsm7(f.msgid)) && !f.timeOutOfRange) {
    const util::Time t = f.time;
    if (!anyMsm_ || t < first_) first_ = t;
    if (!anyMsm_ || t > last_) last_ = t;
    anyMsm_ = true;
  }
}

std::string WindowWatch::Verdict() const {
  if (!Active() || frames_ == 0 || passed_ > 0) return {};
  std::string s = "warning: the time window (";
  if (!filterstart_.IsZero()) s += "-show-start " + util::DateTimeString2(filterstart_);
  if (!filterstart_.IsZero() && !filterend_.IsZero()) s += ", ";
  if (!filterend_.IsZero()) s += "-show-end " + util::DateTimeString2(filterend_);
  s += util::Sprintf(") let none of the %d messages through; ", frames_);
  const std::string source = refGiven_ ? "-rtcm-start " + util::DateTimeString2(ana_.StartT)
                                       : std::string("the clock (no -rtcm-start given)");
  if (anyMsm_) {
    s += util::Sprintf("their MSM times run from %s to %s, in GPS week %d taken from %s",
                       util::DateTimeString2(first_), util::DateTimeString2(last_), GpsWeek(first_),
                       source);
  } else {
    const util::Time t = gnss::TOW2Time(ana_.StartT, 0);
    s += util::Sprintf(
        "no MSM4/MSM7 message gives them a time, so all took %s, the start of GPS "
        "week %d taken from %s",
        util::DateTimeString2(t), GpsWeek(t), source);
  }
  s += " (a missing or wrong -rtcm-start is the usual cause)";
  return s;
}

SelectionWatch::SelectionWatch(const RunConfig& config) : selection_(config.Selection()) {
  if (config.msgtypes) given_ = "-msgtypes " + config.msgtypes->text;
  if (config.exclude_msgtypes) {
    if (!given_.empty()) given_ += ", ";
    given_ += "-exclude-msgtypes " + config.exclude_msgtypes->text;
  }
}

void SelectionWatch::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame) return;
  const uint16_t id = e.frame->msgid;
  ++frames_;
  if (selection_(id)) ++passed_;
  if (id < seen_.size()) seen_.set(id);
}

std::string SelectionWatch::Verdict() const {
  if (frames_ == 0 || passed_ > 0) return {};
  std::string ids;
  for (size_t id = 0; id < seen_.size(); ++id) {
    if (!seen_.test(id)) continue;
    if (!ids.empty()) ids += ", ";
    ids += std::to_string(id);
  }
  return util::Sprintf(
      "warning: the message selection (%s) let none of the %d messages through; the input has "
      "messages %s (a number or word that matches none of them is the usual cause)",
      given_, frames_, ids);
}

}  // namespace app
