#include "app/run_observers.h"

#include <cstdio>

#include "logging/console_writer.h"
#include "logging/logger.h"
#include "util/platform.h"

namespace app {

namespace {
constexpr const char* kSummaryLogType = "summary";
}  // namespace

RunObservers::RunObservers(const Options& opts, gnss::GnssRtcmAnalyzer& ana, util::Time filterstart,
                           util::Time filterend)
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
  if (opts.json_given) openJson(opts, ana, filterstart, filterend);
  bool refGiven = false;
  (void)util::TryStrToTime(opts.rtcm_start, util::Time::Zero(), &refGiven);
  auto watch = std::make_unique<WindowWatch>(ana, filterstart, filterend, refGiven);
  if (watch->Active()) watch_ = std::move(watch);
  if (summary_ || json_ || watch_) ana.OnEvent = [this](const auto& e) { onEvent(e); };
}

void RunObservers::openJson(const Options& opts, gnss::GnssRtcmAnalyzer& ana,
                            util::Time filterstart, util::Time filterend) {
  std::string name = "standard output";
  std::string failNow;
  int fd = 1;
  if (opts.json == "-") {
    if (logging::StdoutClosedAtStart()) failNow = "it was closed when the program started";
  } else {
    name = "JSON output " + opts.json;
    auto [opened, err] = util::OpenTruncateFile(opts.json);
    if (opened < 0) {
      failNow = err;  // an output failure like any other: said once, lines counted
    } else {
      fd = jsonFd_ = opened;
    }
  }
  // The time window and the message filters hold frames back as they do report lines.
  TimeWindow window(ana, filterstart, filterend);
  auto keep = [this, window](const gnss::FrameInfo& f) {
    return selection_(f.msgid) && window(f.msgid, f.tow, gnss::kPrintMain, {});
  };
  json_ = std::make_unique<observe::JsonLineWriter>(fd, name, ana.StartT, keep, failNow);
  ana.DecodeForEvents = true;
}

RunObservers::~RunObservers() {
  if (jsonFd_ >= 0) util::CloseFd(jsonFd_);
}

void RunObservers::onEvent(const gnss::AnalysisEvent& e) {
  if (json_) json_->OnEvent(e);
  if (summary_) summary_->OnEvent(e);
  if (watch_) watch_->OnEvent(e);
}

void RunObservers::Finish() {
  if (finished_) return;
  finished_ = true;
  if (json_) json_->Finish();
  if (summary_) {
    for (const std::string& line : summary_->Lines()) {
      logging::AppLogger().InfoTypef(kSummaryLogType, "%s", line);
    }
  }
  if (watch_) {
    if (const std::string v = watch_->Verdict(); !v.empty())
      std::fprintf(stderr, "%s\n", v.c_str());
  }
}

}  // namespace app
