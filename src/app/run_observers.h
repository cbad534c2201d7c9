// The observers of one analysis run, chosen by the options: the summary, the
// JSON lines and the time-window guard, fed through the analyzer's one event
// hook, and the report filter (-msgtypes, -exclude-msgtypes, -quiet).
#pragma once

#include <memory>

#include "app/msg_types.h"
#include "app/options.h"
#include "app/window_watch.h"
#include "gnss/analyzer.h"
#include "observe/json_lines.h"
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

  // After each arrival of a live input: the JSON lines made so far go out, so a
  // reader of a stream sees each frame's line when the report shows it.
  void AfterArrival() {
    if (json_) json_->Flush();
  }

  // After the input has ended: the JSON lines written out, the summary through
  // the logger, the window's verdict on standard error.
  void Finish();
  ~RunObservers();

 private:
  void onEvent(const gnss::AnalysisEvent& e);

  void openJson(const Options& opts, gnss::GnssRtcmAnalyzer& ana, util::Time filterstart,
                util::Time filterend);

  MsgSelection selection_;
  std::unique_ptr<observe::StreamSummary> summary_;
  std::unique_ptr<observe::JsonLineWriter> json_;
  int jsonFd_ = -1;  // a file of ours to close
  bool finished_ = false;
  std::unique_ptr<WindowWatch> watch_;
};

}  // namespace app
