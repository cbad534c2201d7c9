#include "app/run_observers.h"

#include <cstdio>

#include "logging/console_writer.h"
#include "logging/logger.h"

namespace app {

namespace {
// The summary's own log type, so that log.xml can route it apart from the report.
constexpr const char* kSummaryLogType = "summary";
}  // namespace

RunObservers::RunObservers(const RunConfig& config, const OutputFiles& outputs,
                           gnss::GnssRtcmAnalyzer& ana)
    : selection_(config.Selection()) {
  // Said before the input is read: a window that cannot hold a message.
  if (const std::string w = WindowOrderWarning(config.show_start, config.show_end); !w.empty()) {
    std::fprintf(stderr, "%s\n", w.c_str());
  }
  if (config.quiet) {
    ana.WantReport = [](uint16_t) { return false; };
  } else if (!selection_.All()) {
    ana.WantReport = [this](uint16_t msgid) { return selection_(msgid); };
  }
  useRecords(config, ana);
  if (const OutputPath* json = config.Output(kJsonOption)) {
    openJson(*json, outputs.Fd(kJsonOption), ana, config);
  }
  auto watch = std::make_unique<WindowWatch>(ana, config.show_start, config.show_end,
                                             config.rtcm_start.has_value());
  if (watch->Active()) watch_ = std::move(watch);
  if (!selection_.All()) selectionWatch_ = std::make_unique<SelectionWatch>(config);
  if (summary_ || json_ || watch_ || selectionWatch_) {
    ana.OnEvent = [this](const auto& e) { onEvent(e); };
  }
}

void RunObservers::openJson(const OutputPath& json, int fd, gnss::GnssRtcmAnalyzer& ana,
                            const RunConfig& config) {
  std::string name = "standard output";
  std::string failNow;
  // A file was opened before the input was read; a standard output closed at the
  // start fails as any output does: said once, its lines counted.
  if (json.IsStdout()) {
    if (logging::StdoutClosedAtStart()) failNow = "it was closed when the program started";
  } else {
    name = "JSON output " + json.path;
  }
  // The time window and the message filters hold frames back as they do report lines.
  TimeWindow window(ana, config.show_start, config.show_end);
  auto keep = [this, window](const gnss::FrameInfo& f) {
    return selection_(f.msgid) && window(f.msgid, f.tow, gnss::kPrintMain, {});
  };
  json_ = std::make_unique<observe::JsonLineWriter>(fd, name, ana.StartT, keep, failNow);
  ana.DecodeForEvents = true;
}

RunObservers::~RunObservers() = default;

void RunObservers::onEvent(const gnss::AnalysisEvent& e) {
  if (json_) json_->OnEvent(e);
  if (summary_) summary_->OnEvent(e);
  if (watch_) watch_->OnEvent(e);
  if (selectionWatch_) selectionWatch_->OnEvent(e);
}

// The lines of the summary name their line in this file: it stays in its place
// so that reports compare byte for byte across versions.
void RunObservers::Finish() {
  if (finished_) return;
  finished_ = true;
  if (json_) json_->Finish();
  if (summary_) {
    for (const std::string& line : summary_->Lines()) {
      logging::AppLogger().InfoTypef(kSummaryLogType, "%s", line);
    }
  }
  for (const std::string& v : {watch_ ? watch_->Verdict() : std::string(),
                               selectionWatch_ ? selectionWatch_->Verdict() : std::string()}) {
    if (!v.empty()) std::fprintf(stderr, "%s\n", v.c_str());
  }
}

void RunObservers::useRecords(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana) {
  if (config.summary) {
    summary_ = std::make_unique<observe::StreamSummary>(ana.StartT);
    ana.DecodeRecordsForEvents = true;
  }
  if (config.decodeAll) ana.DecodedReport = report::DecodedLines;
}

}  // namespace app
