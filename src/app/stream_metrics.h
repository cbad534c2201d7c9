// The counts of one stream that -metrics exposes to Prometheus: fed on the
// reading thread (the analyzer's events, the bytes as they arrive, the
// connection's ups and downs), read by the endpoint's thread at any time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gnss/analysis_event.h"
#include "util/mutex.h"

namespace app {

struct StreamLabels {
  std::string stream;      // the input as lines name it: no password
  std::string mountpoint;  // "" unless NTRIP
  std::string caster;      // host:port, "" for a file or standard input
};

// A system's latency of observation messages and its satellites, as the link
// judges them.
struct LinkSeries {
  std::string gnss;  // "GPS", "GLO", ...
  uint64_t count = 0;
  double sumSeconds = 0;
  double median = 0;  // s
  double p95 = 0;     // s
  int satellites = 0;
};

class StreamMetrics {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StreamMetrics(StreamLabels labels);

  void OnEvent(const gnss::AnalysisEvent& e);
  void AddBytes(uint64_t n);
  // The connection stands (true) or was lost (false); a stand after the
  // first is a reconnection.
  void OnLink(bool up);
  // The link's latest figures per system, replacing those before.
  void SetLink(std::vector<LinkSeries> systems);

  // Every series in the text exposition format 0.0.4; `now` dates the age of
  // the last message.
  std::string Exposition(Clock::time_point now) const;

 private:
  const std::string labels_;  // {stream="...",mountpoint="...",caster="..."}
  mutable util::Mutex mu_;
  uint64_t bytes_ GUARDED_BY(mu_) = 0;
  uint64_t frames_ GUARDED_BY(mu_) = 0;
  uint64_t crc_failures_ GUARDED_BY(mu_) = 0;
  uint64_t skipped_bytes_ GUARDED_BY(mu_) = 0;
  uint64_t reconnections_ GUARDED_BY(mu_) = 0;
  bool ever_up_ GUARDED_BY(mu_) = false;
  bool connected_ GUARDED_BY(mu_) = false;
  std::map<uint16_t, uint64_t> by_message_ GUARDED_BY(mu_);
  std::optional<Clock::time_point> last_message_ GUARDED_BY(mu_);
  std::vector<LinkSeries> link_ GUARDED_BY(mu_);
};

// The counts of every stream of a run of several inputs, behind one endpoint.
// Streams are added as they start and stay exposed after they end.
class MetricsHub {
 public:
  void Add(std::shared_ptr<const StreamMetrics> stream) EXCLUDES(mu_);
  // Every stream's series, each metric's HELP and TYPE once before all its samples.
  std::string Exposition(StreamMetrics::Clock::time_point now) const EXCLUDES(mu_);

 private:
  mutable util::Mutex mu_;
  std::vector<std::shared_ptr<const StreamMetrics>> streams_ GUARDED_BY(mu_);
};

// Several expositions as one: the exposition format allows a metric's HELP,
// TYPE and samples in one group only, so the groups of the same name are joined
// in the order their names first came.
std::string MergeExpositions(const std::vector<std::string>& texts);

// A label value as the exposition format wants it: \, " and line ends escaped.
std::string PrometheusLabelValue(const std::string& text);

}  // namespace app
