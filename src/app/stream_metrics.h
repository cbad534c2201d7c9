// The counts of one stream that -metrics exposes to Prometheus: fed on the
// reading thread (the analyzer's events, the bytes as they arrive, the
// connection's ups and downs), read by the endpoint's thread at any time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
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

// A label value as the exposition format wants it: \, " and line ends escaped.
std::string PrometheusLabelValue(const std::string& text);

}  // namespace app
