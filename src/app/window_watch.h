// Guards of what the options hold back: time-window bounds in the wrong order;
// a window that let no message through, which usually means a missing or wrong
// -rtcm-start; a message selection that let none through.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "app/msg_types.h"
#include "app/run_config.h"
#include "app/time_window.h"
#include "gnss/analysis_event.h"
#include "util/time.h"

namespace app {

// The warning for -show-start not before -show-end; "" when both are not given
// or they are in order.
std::string WindowOrderWarning(const util::Time& filterstart, const util::Time& filterend);

class WindowWatch {
 public:
  // `refGiven`: -rtcm-start was given (else the week came from the clock).
  WindowWatch(const gnss::GnssRtcmAnalyzer& ana, util::Time filterstart, util::Time filterend,
              bool refGiven);

  // True iff a bound is given, so that the window can hold messages back.
  bool Active() const { return !filterstart_.IsZero() || !filterend_.IsZero(); }
  void OnEvent(const gnss::AnalysisEvent& e);
  // The line for standard error when frames came and the window let none of
  // them through; "" otherwise.
  std::string Verdict() const;

 private:
  const gnss::GnssRtcmAnalyzer& ana_;
  TimeWindow window_;
  util::Time filterstart_;
  util::Time filterend_;
  bool refGiven_;
  uint64_t frames_ = 0;
  uint64_t passed_ = 0;
  bool anyMsm_ = false;
  util::Time first_, last_;  // earliest and latest MSM4/MSM7 time the window saw
};

class SelectionWatch {
 public:
  // Watches the selection that -msgtypes and -exclude-msgtypes of `config` make.
  explicit SelectionWatch(const RunConfig& config);

  void OnEvent(const gnss::AnalysisEvent& e);
  // The line for standard error when frames came and the selection let none of
  // them through, naming the messages the input has; "" otherwise.
  std::string Verdict() const;

 private:
  MsgSelection selection_;
  std::string given_;  // the options as given, e.g. -msgtypes 1019
  uint64_t frames_ = 0;
  uint64_t passed_ = 0;
  std::bitset<4096> seen_;
};

}  // namespace app
