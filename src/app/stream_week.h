// The week of a stream from its own messages (1013's date, else an ephemeris's
// week): read ahead in a file for -rtcm-start auto, and a check that warns when
// a run dated by the clock lies in another week than the data say.
#pragma once

#include <optional>
#include <string>

#include "app/run_config.h"
#include "gnss/analysis_event.h"
#include "rtcm/time_hint.h"
#include "util/time.h"

namespace app {

struct ReadAhead {
  bool possible = false;  // a regular file, opened
  std::optional<rtcm::TimeHint> hint;
};

// The first 1013 of the regular file at `path`, else its first GPS, BeiDou or
// Galileo ephemeris. Anything else (standard input, a FIFO, a file that cannot
// be opened: the run that follows says why) is not read ahead.
ReadAhead FindTimeHint(const std::string& path, util::Time now);

// The line that says where -rtcm-start auto took the week from.
std::string AutoStartNotice(const ReadAhead& a);

// `config` with -rtcm-start auto resolved: the start from the input read
// ahead when that finds a date (said on standard error either way); else as
// given.
RunConfig WithAutoStart(const RunConfig& config);

// Watches the frames of a run whose times are placed from the clock: the
// first message that dates the stream into another GPS week gives one warning
// on standard error, naming both weeks and the option.
class WeekCheck {
 public:
  explicit WeekCheck(util::Time now) : now_(now) {}
  void OnEvent(const gnss::AnalysisEvent& e);

 private:
  util::Time now_;
  bool done_ = false;
  rtcm::Decoded decoded_;
};

}  // namespace app
