// The observers of one analysis run, chosen by its configuration: the summary,
// the JSON lines and the guards of the time window and the message selection,
// fed through the analyzer's one event hook, and the report filter (-msgtypes,
// -exclude-msgtypes, -quiet).
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "app/exit_status.h"
#include "app/metrics_endpoint.h"
#include "app/msg_types.h"
#include "app/output_files.h"
#include "app/run_config.h"
#include "app/stream_metrics.h"
#include "app/stream_week.h"
#include "app/window_watch.h"
#include "gnss/analyzer.h"
#include "html/html_output.h"
#include "input/caster_table.h"
#include "observe/json_lines.h"
#include "observe/link_judge.h"
#include "observe/rinex_nav_output.h"
#include "observe/rinex_obs_output.h"
#include "observe/sky_section.h"
#include "observe/stream_summary.h"
#include "observe/summary_section.h"
#include "quality/check.h"
#include "quality/declared_section.h"
#include "quality/position_section.h"
#include "quality/signal_section.h"
#include "report/decoded_lines.h"
#include "rinex/file_name.h"
#include "rtcm/msm_signals.h"
#include "rtcm/ssr.h"
#include "util/sprintf.h"
#include "util/stream_tag.h"
#include "util/time.h"

namespace app {

class RunObservers {
 public:
  // Installs the hooks on `ana`, whose StartT must already be set; warns on
  // standard error when the window's bounds are in the wrong order. The JSON
  // lines go to the descriptor that `outputs` opened for them.
  RunObservers(const RunConfig& config, const OutputFiles& outputs, gnss::GnssRtcmAnalyzer& ana);
  RunObservers(const RunObservers&) = delete;
  RunObservers& operator=(const RunObservers&) = delete;

  // Before `n` bytes that arrived are analysed: the link's clock is read for them.
  void BeforeArrival(size_t n) {
    if (link_) link_->Arrival(n);
  }
  // After each arrival of a live input: the JSON lines made so far go out, so a
  // reader of a stream sees each frame's line when the report shows it.
  // `n` bytes were analysed; -metrics counts them.
  void AfterArrival(size_t n) {
    if (metrics_) metrics_->AddBytes(n);
    if (live_ && json_) json_->Flush();
    if (live_ && html_) html_->AfterArrival(html::HtmlOutput::Clock::now());
  }
  // For the input's loop: called between reads and once at its end (the
  // link's outages without data, its status); empty when nothing needs it.
  std::function<void(bool ended)> TickHook();

  // False when -metrics was given and its endpoint could not listen (said on
  // standard error).
  bool MetricsListening() const { return !metrics_ || endpoint_ || sharedMetrics_; }
  // After Finish: -check's verdicts on standard error, and kExitCheckFailed
  // when a threshold failed (kExitOk without -check).
  int CheckStatus() const;
  // For the input's source: a connection that stands or was lost.
  std::function<void(bool up)> LinkHook();

  // After the input has ended: the JSON lines written out, the summary through
  // the logger, the verdicts of the window and of the message selection on
  // standard error.
  void Finish();
  ~RunObservers();

 private:
  void onEvent(const gnss::AnalysisEvent& e);
  // -metrics: the counts and their endpoint, listening before the input is opened.
  void startMetrics(const RunConfig& config);

  // What is made of the decoded records: the summary (its ephemeris, 1013,
  // 1029, 1032 and 1230 lines) and -decode-all's report lines. Defined below
  // Finish: the summary's log lines name their line in the file, which has to
  // stay where it is.
  void useRecords(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana);
  // -rinex-nav and -rinex-obs, and then what the JSON lines take from the
  // sections (hookJson): both are opened after the JSON lines.
  void openRinex(const RunConfig& config, const OutputFiles& outputs, gnss::GnssRtcmAnalyzer& ana);
  // The sections after the summary's inventory (signal quality, elevations, the
  // link), each chosen by the configuration, and the page they go into (-html).
  void openSections(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana);
  // The link of a live input (-outage, -status): its section, its notes on
  // standard error and in the JSON lines.
  void openLink(const RunConfig& config, gnss::GnssRtcmAnalyzer& ana);
  void onTick(bool ended);
  // The JSON lines' azimuths and elevations, asked of the sky section.
  void linkSky();
  // The slip objects of the JSON lines and their closing summary object, and
  // the page's slips.
  void hookJson();
  // -check's verdicts on the sections' figures as they stand; needs checks_.
  std::vector<quality::Verdict> verdicts() const;
  // What the page (-html) draws of the sections: sky tracks with their slips,
  // completeness, multipath, the link's latency and outages, -check's
  // verdicts, as they stand.
  html::PageExtras pageExtras();
  // A slip for the sky plot: per satellite one a minute, kPageSlipsKept in all.
  void pageSlip(const quality::SlipEvent& s);
  static constexpr size_t kLatencyPointsKept = 4000;  // per system
  static constexpr size_t kPageSlipsKept = 100000;
  std::vector<html::SystemLatency> pageLatency_;
  std::map<std::string, std::vector<int64_t>> pageSlips_;
  size_t pageSlipCount_ = 0;
  // The summary's lines and then every section's.
  std::vector<std::string> summaryLines() const;
  void openJson(const OutputPath& json, int fd, gnss::GnssRtcmAnalyzer& ana,
                const RunConfig& config);

  MsgSelection selection_;
  std::unique_ptr<observe::StreamSummary> summary_;
  std::unique_ptr<observe::JsonLineWriter> json_;
  bool finished_ = false;
  std::unique_ptr<WindowWatch> watch_;
  std::unique_ptr<SelectionWatch> selectionWatch_;
  std::unique_ptr<WeekCheck> weekCheck_;  // when the clock dates the run
  std::unique_ptr<observe::RinexNavOutput> rinexNav_;
  std::unique_ptr<observe::RinexObsOutput> rinexObs_;
  std::vector<std::unique_ptr<observe::SummarySection>> sections_;
  bool live_ = false;                   // data arrives over time
  observe::LinkJudge* link_ = nullptr;  // one of sections_, when judged
  std::chrono::steady_clock::time_point linkToMetrics_{};
  observe::SkySection* sky_ = nullptr;         // one of sections_, when made
  quality::SignalSection* signals_ = nullptr;  // one of sections_
  std::optional<std::vector<quality::Threshold>> checks_;
  std::shared_ptr<StreamMetrics> metrics_;
  bool sharedMetrics_ = false;  // exposed through the run's MetricsHub
  // A stream of a run of several: its label, the heading of its summary and
  // "[LABEL] " before its lines on standard error.
  std::string streamLabel_;
  std::string linePrefix_;
  std::string streamShown_;                    // its input as lines name it
  std::unique_ptr<MetricsEndpoint> endpoint_;  // after the counts it reads
  std::unique_ptr<html::HtmlOutput> html_;
};

}  // namespace app
