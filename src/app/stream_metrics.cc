#include "app/stream_metrics.h"

#include <cstdio>
#include <string_view>

namespace app {

namespace {

std::string LabelSet(const StreamLabels& l) {
  return "{stream=\"" + PrometheusLabelValue(l.stream) + "\",mountpoint=\"" +
         PrometheusLabelValue(l.mountpoint) + "\",caster=\"" + PrometheusLabelValue(l.caster) +
         "\"}";
}

void Series(std::string& out, const char* name, const char* type, const char* help,
            const std::string& labels, const std::string& value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
         name + labels + " " + value + "\n";
}

}  // namespace

std::string PrometheusLabelValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

StreamMetrics::StreamMetrics(StreamLabels labels) : labels_(LabelSet(labels)) {}

void StreamMetrics::OnEvent(const gnss::AnalysisEvent& e) {
  util::MutexLock lock(mu_);
  switch (e.kind) {
    case gnss::EventKind::kFrame:
      ++frames_;
      if (e.frame) ++by_message_[e.frame->msgid];
      last_message_ = Clock::now();
      break;
    case gnss::EventKind::kCrcError:
      ++crc_failures_;
      break;
    case gnss::EventKind::kSkipped:
      skipped_bytes_ += e.length;
      break;
    case gnss::EventKind::kTruncated:
      break;
  }
}

void StreamMetrics::AddBytes(uint64_t n) {
  util::MutexLock lock(mu_);
  bytes_ += n;
}

void StreamMetrics::OnLink(bool up) {
  util::MutexLock lock(mu_);
  if (up && ever_up_) ++reconnections_;
  if (up) ever_up_ = true;
  connected_ = up;
}

void StreamMetrics::SetLink(std::vector<LinkSeries> systems) {
  util::MutexLock lock(mu_);
  link_ = std::move(systems);
}

std::string StreamMetrics::Exposition(Clock::time_point now) const {
  util::MutexLock lock(mu_);
  std::string out;
  const std::string& l = labels_;
  Series(out, "rtcmscope_bytes_total", "counter", "Bytes received from the input.", l,
         std::to_string(bytes_));
  Series(out, "rtcmscope_frames_total", "counter", "Frames whose CRC matched.", l,
         std::to_string(frames_));
  out +=
      "# HELP rtcmscope_messages_total Frames whose CRC matched, by message number.\n"
      "# TYPE rtcmscope_messages_total counter\n";
  const std::string open = l.substr(0, l.size() - 1);  // without its closing brace
  for (const auto& [msg, count] : by_message_) {
    out += "rtcmscope_messages_total" + open + ",msg=\"" + std::to_string(msg) + "\"} " +
           std::to_string(count) + "\n";
  }
  Series(out, "rtcmscope_crc_failures_total", "counter", "Candidate frames with a wrong CRC.", l,
         std::to_string(crc_failures_));
  Series(out, "rtcmscope_skipped_bytes_total", "counter", "Bytes outside good frames.", l,
         std::to_string(skipped_bytes_));
  Series(out, "rtcmscope_reconnections_total", "counter",
         "Connections made again after the first stood.", l, std::to_string(reconnections_));
  Series(out, "rtcmscope_connected", "gauge", "1 while the input's connection stands.", l,
         connected_ ? "1" : "0");
  if (!link_.empty()) {
    out +=
        "# HELP rtcmscope_latency_seconds Arrival minus epoch (UTC) of observation messages, by "
        "system.\n"
        "# TYPE rtcmscope_latency_seconds summary\n";
    char v[64];
    for (const LinkSeries& s : link_) {
      const std::string sys = open + ",gnss=\"" + PrometheusLabelValue(s.gnss) + "\"";
      std::snprintf(v, sizeof v, "%.3f", s.median);
      out += "rtcmscope_latency_seconds" + sys + ",quantile=\"0.5\"} " + v + "\n";
      std::snprintf(v, sizeof v, "%.3f", s.p95);
      out += "rtcmscope_latency_seconds" + sys + ",quantile=\"0.95\"} " + v + "\n";
      std::snprintf(v, sizeof v, "%.3f", s.sumSeconds);
      out += "rtcmscope_latency_seconds_sum" + sys + "} " + v + "\n";
      out += "rtcmscope_latency_seconds_count" + sys + "} " + std::to_string(s.count) + "\n";
    }
    out +=
        "# HELP rtcmscope_satellites Satellites in the latest whole epoch, by system.\n"
        "# TYPE rtcmscope_satellites gauge\n";
    for (const LinkSeries& s : link_) {
      out += "rtcmscope_satellites" + open + ",gnss=\"" + PrometheusLabelValue(s.gnss) + "\"} " +
             std::to_string(s.satellites) + "\n";
    }
  }
  if (last_message_) {
    char age[32];
    std::snprintf(age, sizeof age, "%.3f",
                  std::chrono::duration<double>(now - *last_message_).count());
    Series(out, "rtcmscope_seconds_since_last_message", "gauge",
           "Seconds since the last good frame arrived.", l, age);
  }
  return out;
}

void MetricsHub::Add(std::shared_ptr<const StreamMetrics> stream) {
  util::MutexLock lock(mu_);
  streams_.push_back(std::move(stream));
}

std::string MetricsHub::Exposition(StreamMetrics::Clock::time_point now) const {
  std::vector<std::shared_ptr<const StreamMetrics>> streams;
  {
    util::MutexLock lock(mu_);
    streams = streams_;
  }
  std::vector<std::string> texts;
  texts.reserve(streams.size());
  for (const auto& s : streams) texts.push_back(s->Exposition(now));
  return MergeExpositions(texts);
}

std::string MergeExpositions(const std::vector<std::string>& texts) {
  struct Group {
    std::string head;  // its HELP and TYPE lines
    std::string samples;
  };
  std::vector<std::string> order;
  std::map<std::string, Group, std::less<>> groups;
  for (const std::string& text : texts) {
    Group* group = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + pos, end - pos);
      pos = end + 1;
      if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
        const std::string_view rest = line.substr(7);
        const std::string name(rest.substr(0, rest.find(' ')));
        auto [it, fresh] = groups.try_emplace(name);
        if (fresh) order.push_back(name);
        group = &it->second;
        // The first stream's HELP and TYPE stand for all.
        if (group->head.find(std::string(line.substr(0, 7)) + name + " ") == std::string::npos) {
          group->head.append(line).push_back('\n');
        }
      } else if (group != nullptr && !line.empty()) {
        group->samples.append(line).push_back('\n');
      }
    }
  }
  std::string out;
  for (const std::string& name : order) out += groups[name].head + groups[name].samples;
  return out;
}

}  // namespace app
