#include "app/several_streams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "app/exit_status.h"
#include "app/file_analyzer.h"
#include "app/metrics_endpoint.h"
#include "app/stream_metrics.h"
#include "app/stream_week.h"
#include "input/open_source.h"
#include "input/stream_url.h"
#include "util/platform.h"
#include "util/stream_tag.h"

namespace app {

namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The mountpoints of one caster's table that the filter keeps.
util::Status AddCasterStreams(const RunConfig& config, const StreamInput& every,
                              std::vector<StreamInput>& out) {
  input::StreamUrl tableUrl = every.name.url;
  tableUrl.mountpoint.clear();
  input::FillCredentials(tableUrl, std::getenv("NTRIP_USER"), std::getenv("NTRIP_PASSWORD"));
  const auto table = input::FetchCasterTable(tableUrl, config.input.net, config.input.silence);
  if (!table.ok()) {
    return util::Status::IOError("cannot read the table of " + every.name.Shown() + ": " +
                                 table.status().message());
  }
  const std::string base = every.name.url.shown.substr(0, every.name.url.shown.size() - 1);
  input::ForEachCasterStream(table.value().text, [&](const input::CasterStream& s) {
    if (s.mountpoint.empty() || !MountFilterKeeps(s, config.mount_filter)) return;
    StreamInput one{s.mountpoint, every.name, false};
    one.name.url.mountpoint = s.mountpoint;
    one.name.url.shown = base + s.mountpoint;
    out.push_back(std::move(one));
  });
  return util::Status::OK();
}

// The configuration one stream runs with.
RunConfig StreamConfig(const RunConfig& config, const StreamInput& s,
                       std::shared_ptr<MetricsHub> hub) {
  RunConfig c = config;
  c.streams = {s};
  c.input.input = s.name;
  c.stream_label = s.label;
  c.metrics_hub = std::move(hub);
  // What applies to some kinds of input only leaves the others alone.
  if (s.name.kind != input::InputName::Kind::kFile) c.input.follow = false;
  if (s.name.kind != input::InputName::Kind::kStream || !s.name.url.IsNtrip()) {
    c.input.net.gga.reset();
    c.input.gga_auto = false;
  }
  return c;
}

// A fault ends its stream, said with its label, and leaves the others running.
int RunOneStream(const RunConfig& c, const OutputFiles& outputs) {
  util::SetThreadStream(c.stream_label);
  int status = kExitFault;
  try {
    status = doFileAnalyzer(c.rtcm_start_auto ? WithAutoStart(c) : c, outputs);
  } catch (...) {
    util::WriteStderr("[" + c.stream_label +
                      "] rtcmscope: fatal fault: " + FaultText(std::current_exception()) + "\n");
  }
  util::SetThreadStream("");
  return status;
}

int Combined(const std::vector<int>& statuses) {
  for (int s : statuses) {
    if (s >= 128 || s == kExitFault) return s;
  }
  for (int want : {kExitOptionError, kExitInputError, kExitCheckFailed}) {
    if (std::find(statuses.begin(), statuses.end(), want) != statuses.end()) return want;
  }
  return kExitOk;
}

}  // namespace

bool MountFilterKeeps(const input::CasterStream& stream, std::string_view filter) {
  return filter.empty() || ContainsNoCase(stream.format, filter) ||
         ContainsNoCase(stream.format_details, filter) || ContainsNoCase(stream.systems, filter);
}

util::StatusOr<std::vector<StreamInput>> ExpandStreams(const RunConfig& config) {
  std::vector<StreamInput> out;
  for (const StreamInput& s : config.streams) {
    if (!s.every_mountpoint) {
      out.push_back(s);
      continue;
    }
    const size_t before = out.size();
    if (util::Status st = AddCasterStreams(config, s, out); !st.ok()) return st;
    if (out.size() == before) {
      return util::Status::NotFound(
          "the table of " + s.name.Shown() + " lists no stream" +
          (config.mount_filter.empty()
               ? ""
               : " that -mount-filter \"" + config.mount_filter + "\" keeps"));
    }
  }
  return out;
}

int RunSeveralStreams(const RunConfig& config, const OutputFiles& outputs) {
  std::shared_ptr<MetricsHub> hub;
  std::unique_ptr<MetricsEndpoint> endpoint;
  if (config.metrics) {
    hub = std::make_shared<MetricsHub>();
    auto started = MetricsEndpoint::Start(
        *config.metrics, [hub] { return hub->Exposition(StreamMetrics::Clock::now()); });
    if (!started.ok()) {
      std::fprintf(stderr, "rtcmscope: -metrics: %s\n", started.status().message().c_str());
      return kExitOptionError;
    }
    endpoint = std::move(started).value();
  }
  std::vector<RunConfig> configs;
  for (const StreamInput& s : config.streams) configs.push_back(StreamConfig(config, s, hub));
  std::vector<int> statuses(configs.size(), kExitOk);
  std::vector<std::thread> live;
  for (size_t i = 0; i < configs.size(); ++i) {
    if (!configs[i].Live()) continue;
    live.emplace_back([&, i] { statuses[i] = RunOneStream(configs[i], outputs); });
  }
  for (size_t i = 0; i < configs.size(); ++i) {
    if (!configs[i].Live()) statuses[i] = RunOneStream(configs[i], outputs);
  }
  for (std::thread& t : live) t.join();
  return Combined(statuses);
}

}  // namespace app
