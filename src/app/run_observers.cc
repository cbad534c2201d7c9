#include "app/run_observers.h"

#include <cstdio>
#include <filesystem>

#include "app/version.h"
#include "logging/console_writer.h"
#include "logging/logger.h"

namespace app {

// The summary's own log type, so that log.xml can route it apart from the report.
constexpr const char* kSummaryLogType = "summary";
// The marker name of a RINEX observation file: the mountpoint or the file's name.
static std::string MarkerName(const RunConfig& config);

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
  if (!config.rtcm_start) weekCheck_ = std::make_unique<WeekCheck>(util::Time::Now());
  // The RINEX files take the rtcm layer's records, dated by the analyzer's times.
  // The summary's lines below name their line in this file: outputs that came
  // later are opened further down, where lines may come and go.
  openRinex(config, outputs, ana);
  if (config.metrics) startMetrics(config);
  if (summary_ || json_ || watch_ || selectionWatch_ || weekCheck_ || rinexNav_ || rinexObs_ ||
      metrics_ || !sections_.empty()) {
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

// The lines of the summary name their line in this file: it stays in its place
// so that reports compare byte for byte across versions.
void RunObservers::Finish() {
  if (finished_) return;
  finished_ = true;
  if (json_) json_->Finish();
  if (summary_) {
    for (const std::string& line : summaryLines()) {
      logging::AppLogger().InfoTypef(kSummaryLogType, "%s", line);
    }
  }
  if (rinexNav_) rinexNav_->Finish();
  if (rinexObs_) rinexObs_->Finish();
  for (const std::string& v : {watch_ ? watch_->Verdict() : std::string(),
                               selectionWatch_ ? selectionWatch_->Verdict() : std::string()}) {
    if (!v.empty()) std::fprintf(stderr, "%s\n", v.c_str());
  }
}

void RunObservers::onEvent(const gnss::AnalysisEvent& e) {
  if (json_) json_->OnEvent(e);
  if (summary_) summary_->OnEvent(e);
  if (watch_) watch_->OnEvent(e);
  if (selectionWatch_) selectionWatch_->OnEvent(e);
  if (weekCheck_) weekCheck_->OnEvent(e);
  if (rinexNav_) rinexNav_->OnEvent(e);
  if (rinexObs_) rinexObs_->OnEvent(e);
  if (metrics_) metrics_->OnEvent(e);
  for (const auto& s : sections_) s->OnEvent(e);
  if (html_) html_->OnEvent(e);
}

void RunObservers::openRinex(const RunConfig& config, const OutputFiles& outputs,
                             gnss::GnssRtcmAnalyzer& ana) {
  if (const OutputPath* nav = config.Output(kRinexNavOption)) {
    rinexNav_ = std::make_unique<observe::RinexNavOutput>(
        outputs.Fd(kRinexNavOption), "RINEX navigation file " + nav->path, ProgramName());
    ana.DecodeForEvents = true;
  }
  if (const OutputPath* obs = config.Output(kRinexObsOption)) {
    rinexObs_ = std::make_unique<observe::RinexObsOutput>(outputs.Fd(kRinexObsOption),
                                                          "RINEX observation file " + obs->path,
                                                          ProgramName(), MarkerName(config));
    ana.DecodeForEvents = true;
  }
}

void RunObservers::useRecords(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana) {
  if (config.summary) {
    summary_ = std::make_unique<observe::StreamSummary>();
    ana.DecodeRecordsForEvents = true;
  }
  if (config.decodeAll) ana.DecodedReport = report::DecodedLines;
  openSections(config, ana);
}

std::function<void(bool up)> RunObservers::LinkHook() {
  if (!metrics_) return {};
  return [m = metrics_.get()](bool up) { m->OnLink(up); };
}

void RunObservers::startMetrics(const RunConfig& config) {
  const input::InputName& in = config.input.input;
  StreamLabels labels{in.Shown(), "", ""};
  if (in.IsNetwork()) {
    labels.mountpoint = in.url.mountpoint;
    labels.caster = in.url.HostPort();
  }
  metrics_ = std::make_unique<StreamMetrics>(std::move(labels));
  // A file or standard input stands from its opening to its end.
  if (!in.IsNetwork()) metrics_->OnLink(true);
  StreamMetrics* m = metrics_.get();
  auto started = MetricsEndpoint::Start(*config.metrics,
                                        [m] { return m->Exposition(StreamMetrics::Clock::now()); });
  if (started.ok()) {
    endpoint_ = std::move(started).value();
  } else {
    std::fprintf(stderr, "rtcmscope: -metrics: %s\n", started.status().message().c_str());
  }
}

void RunObservers::openSections(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana) {
  if (!sections_.empty()) ana.DecodeForEvents = true;
  if (const OutputPath* page = config.Output(kHtmlOption)) {
    html_ = std::make_unique<html::HtmlOutput>(page->path, config.input.input.Shown(),
                                               config.Live(), config.html_every);
    ana.DecodeForEvents = true;
    ana.OnEvent = [this](const auto& e) { onEvent(e); };
  }
}

std::vector<std::string> RunObservers::summaryLines() const {
  std::vector<std::string> lines = summary_->Lines();
  for (const auto& s : sections_) {
    std::vector<std::string> more = s->Lines();
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

// -html's last page is written when its output goes (~HtmlOutput), after
// everything Finish said.
RunObservers::~RunObservers() = default;

static std::string MarkerName(const RunConfig& config) {
  const input::InputName& in = config.input.input;
  if (in.kind == input::InputName::Kind::kStream && !in.url.mountpoint.empty()) {
    return in.url.mountpoint;
  }
  if (in.kind == input::InputName::Kind::kFile) {
    return std::filesystem::path(in.path).stem().string();
  }
  return "RTCM";
}

}  // namespace app
