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
    if (!v.empty()) std::fprintf(stderr, "%s%s\n", linePrefix_.c_str(), v.c_str());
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
  // The JSON writer is open by now (the sections were opened before it).
  linkSky();
  const RinexConfig& rc = config.rinex;
  const std::string marker = rc.marker.empty() ? MarkerName(config) : rc.marker;
  // A stream's data come through a caster or a link; a file's are taken as the
  // receiver's own.
  const char source = config.input.input.IsNetwork() ? 'S' : 'R';
  auto target = [&](std::string_view option) {
    if (!rc.dir.empty()) {
      return observe::RinexTarget::Directory(rc.dir, rinex::StationName(marker), source,
                                             rc.split_s);
    }
    return observe::RinexTarget::Fixed(outputs.Fd(option), config.Output(option)->path);
  };
  if (!rc.dir.empty() || config.Output(kRinexNavOption)) {
    rinexNav_ = std::make_unique<observe::RinexNavOutput>(target(kRinexNavOption), ProgramName(),
                                                          rc.version);
    ana.DecodeForEvents = true;
  }
  if (!rc.dir.empty() || config.Output(kRinexObsOption)) {
    rinexObs_ = std::make_unique<observe::RinexObsOutput>(
        target(kRinexObsOption), observe::RinexObsSettings{ProgramName(), marker, rc.interval_ms});
    ana.DecodeForEvents = true;
  }
  hookJson();
}

void RunObservers::useRecords(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana) {
  if (!config.stream_label.empty()) {
    streamLabel_ = config.stream_label;
    linePrefix_ = "[" + streamLabel_ + "] ";
    streamShown_ = config.input.input.Shown();
  }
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
  StreamLabels labels{streamLabel_.empty() ? in.Shown() : streamLabel_, "", ""};
  if (in.IsNetwork()) {
    labels.mountpoint = in.url.mountpoint;
    labels.caster = in.url.HostPort();
  }
  metrics_ = std::make_shared<StreamMetrics>(std::move(labels));
  // A file or standard input stands from its opening to its end.
  if (!in.IsNetwork()) metrics_->OnLink(true);
  if (config.metrics_hub) {
    config.metrics_hub->Add(metrics_);
    sharedMetrics_ = true;
    return;
  }
  StreamMetrics* m = metrics_.get();
  auto started = MetricsEndpoint::Start(*config.metrics,
                                        [m] { return m->Exposition(StreamMetrics::Clock::now()); });
  if (started.ok()) {
    endpoint_ = std::move(started).value();
  } else {
    std::fprintf(stderr, "rtcmscope: -metrics: %s\n", started.status().message().c_str());
  }
}

// The caster table's word on an ntrip:// mountpoint, fetched before the input
// is read: its format details, and its latitude and longitude in `latLon`.
static std::optional<quality::CasterDeclaration> CasterEntry(
    const RunConfig& config, std::optional<std::pair<double, double>>& latLon) {
  const input::InputName& in = config.input.input;
  if (!in.IsNetwork() || !in.url.IsNtrip() || in.url.mountpoint.empty()) return std::nullopt;
  input::StreamUrl tableUrl = in.url;
  tableUrl.mountpoint.clear();
  const auto table = input::FetchCasterTable(tableUrl, config.input.net, config.input.silence);
  quality::CasterDeclaration d;
  if (!table.ok()) {
    d.error = table.status().message();
    return d;
  }
  bool listed = false;
  input::ForEachCasterStream(table.value().text, [&](const input::CasterStream& s) {
    if (listed || s.mountpoint != in.url.mountpoint) return;
    listed = true;
    d.formatDetails = s.format_details;
    char* endLat = nullptr;
    char* endLon = nullptr;
    const double lat = std::strtod(s.latitude.c_str(), &endLat);
    const double lon = std::strtod(s.longitude.c_str(), &endLon);
    if (!s.latitude.empty() && !s.longitude.empty() && *endLat == '\0' && *endLon == '\0') {
      latLon = {lat, lon};
    }
  });
  if (!listed) d.error = "the caster's table does not list " + in.url.mountpoint;
  return d;
}

void RunObservers::openSections(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana) {
  live_ = config.Live();
  // The JSON lines' slip objects come from the same tracking as the summary's.
  checks_ = config.checks;
  // The page draws what the sections find.
  const bool pageToo = config.Output(kHtmlOption) != nullptr;
  if (config.summary || config.Output(kJsonOption) != nullptr || checks_ || pageToo) {
    auto s = std::make_unique<quality::SignalSection>();
    signals_ = s.get();
    sections_.push_back(std::move(s));
  }
  if (config.summary || config.Output(kJsonOption) != nullptr || checks_ || pageToo) {
    auto sky = std::make_unique<observe::SkySection>(config.elevation_mask);
    sky_ = sky.get();
    sections_.push_back(std::move(sky));
  }
  if (config.summary || checks_) {
    std::optional<std::pair<double, double>> tableLatLon;
    std::optional<quality::CasterDeclaration> caster = CasterEntry(config, tableLatLon);
    sections_.push_back(std::make_unique<quality::PositionSection>(tableLatLon));
    if (summary_) {
      sections_.push_back(std::make_unique<quality::DeclaredSection>(*summary_, std::move(caster)));
    }
  }
  if (!sections_.empty()) ana.DecodeForEvents = true;
  if (const OutputPath* page = config.Output(kHtmlOption)) {
    html_ = std::make_unique<html::HtmlOutput>(page->path, config.input.input.Shown(),
                                               config.Live(), config.html_every);
    html_->SetExtras([this] { return pageExtras(); });
    ana.DecodeForEvents = true;
    ana.OnEvent = [this](const auto& e) { onEvent(e); };
  }
  openLink(config, ana);
}

void RunObservers::openLink(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana) {
  const bool judged = config.LinkJudged();
  if (!judged && config.status_seconds <= 0) return;
  ana.DecodeRecordsForEvents = true;  // legacy observables and 1013; MSM bodies not needed
  observe::LinkJudge::Settings settings;
  settings.live = judged;
  settings.outageSeconds = config.outage_seconds;
  settings.statusSeconds = config.status_seconds;
  observe::LinkJudge::Sinks sinks;
  sinks.outage = [this](const observe::OutageNote& n) {
    util::WriteStderr(linePrefix_ + observe::OutageLine(n) + "\n");
    if (json_) {
      json_->Note("outage", link_->Bytes(), [&n](observe::JsonOut& o) { OutageJson(n, o); });
      json_->Flush();
    }
  };
  sinks.status = [this](const observe::StatusNote& n) {
    util::WriteStderr(linePrefix_ + observe::StatusLine(n) + "\n");
    if (json_) {
      json_->Note("status", link_->Bytes(), [&n](observe::JsonOut& o) { StatusJson(n, o); });
      json_->Flush();
    }
  };
  auto link = std::make_unique<observe::LinkJudge>(settings, std::move(sinks));
  link_ = link.get();
  sections_.push_back(std::move(link));
}

std::function<void(bool ended)> RunObservers::TickHook() {
  if (!link_) return {};
  return [this](bool ended) { onTick(ended); };
}

void RunObservers::onTick(bool ended) {
  if (ended) {
    link_->Finish();
  } else {
    link_->Tick();
  }
  const auto now = std::chrono::steady_clock::now();
  if (!metrics_ || (!ended && now - linkToMetrics_ < std::chrono::seconds(1))) return;
  linkToMetrics_ = now;
  std::vector<LinkSeries> series;
  for (const auto& f : link_->Systems()) {
    series.push_back({f.name, f.messages, f.sumSeconds, f.median, f.p95, f.satellites});
  }
  metrics_->SetLink(std::move(series));
}

void RunObservers::linkSky() {
  if (json_ && sky_) json_->UseSky(sky_);
}

void RunObservers::hookJson() {
  if (json_ && !streamLabel_.empty()) json_->SetStream(streamLabel_);
  if (signals_ != nullptr && (json_ || html_)) {
    signals_->SetSlipHook([this](const gnss::AnalysisEvent& e, const quality::SlipEvent& s) {
      if (json_) {
        json_->Extra("slip", e, [&s](observe::JsonOut& out) { quality::SlipJson(out, s); });
      }
      if (html_) pageSlip(s);
    });
  }
  if (json_ && summary_) {
    json_->SetClosing("summary", [this](observe::JsonOut& out) {
      summary_->Json(out);
      for (const auto& s : sections_) s->Json(out);
    });
  }
}

std::vector<quality::Verdict> RunObservers::verdicts() const {
  std::vector<observe::Figure> figures;
  for (const auto& s : sections_) s->Figures(figures);
  return quality::Evaluate(*checks_, figures);
}

int RunObservers::CheckStatus() const {
  if (!checks_) return kExitOk;
  bool failed = false;
  for (const quality::Verdict& v : verdicts()) {
    std::fprintf(stderr, "%srtcmscope: %s\n", linePrefix_.c_str(), v.Text().c_str());
    failed = failed || v.Failed();
  }
  return failed ? kExitCheckFailed : kExitOk;
}

void RunObservers::pageSlip(const quality::SlipEvent& s) {
  if (pageSlipCount_ >= kPageSlipsKept) return;
  std::vector<int64_t>& times = pageSlips_[std::string(rtcm::MsmSatCode(s.sys, s.sat))];
  // A track has a point a minute at most: one slip a minute marks it.
  if (!times.empty() && times.back() / 60000 == s.ms / 60000) return;
  times.push_back(s.ms);
  ++pageSlipCount_;
}

static int64_t PageMs(const util::Time& t) { return t.UnixNano() / 1000000; }

html::PageExtras RunObservers::pageExtras() {
  html::PageExtras x;
  if (sky_ != nullptr) {
    x.skyNote = sky_->Missing();
    for (const auto& [sat, track] : sky_->Tracks()) {
      html::SatSky one;
      one.sat = util::Sprintf("%c%02d", sat.sys, static_cast<int>(sat.prn));
      for (const observe::SkySection::TrackPoint& p : track.points) {
        one.track.push_back({int64_t{p.minute} * 60000, static_cast<float>(p.el100 / 100.0),
                             static_cast<float>(p.az100 / 100.0)});
      }
      if (auto slips = pageSlips_.find(one.sat); slips != pageSlips_.end()) {
        one.slipsMs = slips->second;
      }
      x.sky.push_back(std::move(one));
    }
    // In the order of the page's other charts: each system's whole ("" sorts
    // first), then its signals.
    using rtcm::MsmSystem;
    static constexpr std::pair<char, MsmSystem> kPageOrder[] = {
        {'G', MsmSystem::kGps},  {'R', MsmSystem::kGlonass}, {'E', MsmSystem::kGalileo},
        {'J', MsmSystem::kQzss}, {'C', MsmSystem::kBeiDou},  {'I', MsmSystem::kNavic}};
    const auto table = sky_->CompletenessTable();
    for (const auto& [letter, sys] : kPageOrder) {
      const auto signals = table.find(letter);
      if (signals == table.end()) continue;
      for (const auto& [code, c] : signals->second) {
        x.completeness.push_back({rtcm::MsmSystemName(sys), code, c.expected, c.present});
      }
    }
  } else {
    x.skyNote = "needs -summary or -json, which judge the sky";
  }
  if (signals_ != nullptr) {
    for (const auto& s : signals_->Tracker().Signals()) {
      if (s->mp.Count() == 0) continue;
      x.multipath.push_back({std::string(rtcm::MsmSatCode(s->sys, s->sat)),
                             std::string(rtcm::MsmSignalCode(s->sys, s->sig)), s->mp.Rms()});
    }
  }
  if (link_ != nullptr) {
    // A point per system each time the page is made: the median since the last.
    const int64_t now = PageMs(util::Time::Now());
    for (const auto& [name, median] : link_->TakeLatency()) {
      auto it =
          std::find_if(pageLatency_.begin(), pageLatency_.end(),
                       [name = name](const html::SystemLatency& l) { return l.system == name; });
      if (it == pageLatency_.end()) it = pageLatency_.insert(it, {name, {}});
      std::vector<html::LatencyPoint>& points = it->points;
      points.push_back({now, median});
      if (points.size() > kLatencyPointsKept) {
        // A long run keeps every second point.
        for (size_t i = 0; 2 * i < points.size(); ++i) points[i] = points[2 * i];
        points.resize((points.size() + 1) / 2);
      }
    }
    x.latency = pageLatency_;
    for (const observe::LinkJudge::Outage& o : link_->Outages()) {
      x.outages.push_back({o.msg, PageMs(o.start), o.open ? 0 : PageMs(o.end), o.open});
    }
  } else if (!live_) {
    x.latencyNote = "a file has no latency: it is judged for live inputs only";
  }
  if (checks_) {
    for (const quality::Verdict& v : verdicts())
      x.checks.push_back({v.Text(), v.Failed(), v.measured.has_value()});
  }
  return x;
}

std::vector<std::string> RunObservers::summaryLines() const {
  std::vector<std::string> lines;
  if (!streamLabel_.empty())
    lines.push_back("summary of stream " + streamLabel_ + ": " + streamShown_);
  std::vector<std::string> own = summary_->Lines();
  lines.insert(lines.end(), own.begin(), own.end());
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
