#include "app/run_observers.h"

#include <cstdio>

#include "logging/logger.h"

namespace app {

namespace {
constexpr const char* kSummaryLogType = "summary";
}  // namespace

RunObservers::RunObservers(const Options& opts, gnss::GnssRtcmAnalyzer& ana,
                           util::Time filterstart, util::Time filterend)
    : selection_(opts.msgtypes ? &*opts.msgtypes : nullptr,
                 opts.exclude_msgtypes ? &*opts.exclude_msgtypes : nullptr) {
  if (const std::string w = WindowOrderWarning(filterstart, filterend); !w.empty()) {
    std::fprintf(stderr, "%s\n", w.c_str());
  }
  if (opts.quiet) {
    ana.WantReport = [](uint16_t) { return false; };
  } else if (!selection_.All()) {
    ana.WantReport = [this](uint16_t msgid) { return selection_(msgid); };
  }
  if (opts.summary) summary_ = std::make_unique<observe::StreamSummary>(ana.StartT);
  bool refGiven = false;
  (void)util::TryStrToTime(opts.rtcm_start, util::Time::Zero(), &refGiven);
  auto watch = std::make_unique<WindowWatch>(ana, filterstart, filterend, refGiven);
  if (watch->Active()) watch_ = std::move(watch);
  if (summary_ || watch_) ana.OnEvent = [this](const gnss::AnalysisEvent& e) { onEvent(e); };
}

void RunObservers::onEvent(const gnss::AnalysisEvent& e) {
  if (summary_) summary_->OnEvent(e);
  if (watch_) watch_->OnEvent(e);
}

void RunObservers::Finish() {
  if (summary_) {
    for (const std::string& line : summary_->Lines()) {
      logging::AppLogger().InfoTypef(kSummaryLogType, "%s", line);
    }
  }
  if (watch_) {
    if (const std::string v = watch_->Verdict(); !v.empty()) std::fprintf(stderr, "%s\n", v.c_str());
  }
}

}  // namespace app
