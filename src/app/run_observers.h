// The observers of one analysis run, chosen by the options: the summary and the
// time-window guard, fed through the analyzer's one event hook, and the report
// filter (-msgtypes, -exclude-msgtypes, -quiet).
#pragma once

#include <memory>

#include "app/msg_types.h"
#include "app/options.h"
#include "app/window_watch.h"
#include "gnss/analyzer.h"
#include "observe/stream_summary.h"
#include "util/time.h"

namespace app {

class RunObservers {
 public:
  // Installs the hooks on `ana`, whose StartT must already be set; warns on
  // standard error when the window's bounds are in the wrong order.
  RunObservers(const Options& opts, gnss::GnssRtcmAnalyzer& ana, util::Time filterstart,
               util::Time filterend);
  RunObservers(const RunObservers&) = delete;
  RunObservers& operator=(const RunObservers&) = delete;

  // After the input has ended: the summary through the logger, the window's
  // verdict on standard error.
  void Finish();

 private:
  void onEvent(const gnss::AnalysisEvent& e);

  MsgSelection selection_;
  std::unique_ptr<observe::StreamSummary> summary_;
  std::unique_ptr<WindowWatch> watch_;
};

}  // namespace app
