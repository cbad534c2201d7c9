// What one run is asked to do, made once from the command line: everything
// after the option parser takes this and never reads the arguments again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/metrics_endpoint.h"
#include "app/msg_types.h"
#include "input/open_source.h"
#include "quality/check.h"
#include "util/platform.h"
#include "util/time.h"

namespace app {

// A path given to an output option; "-" is standard output.
struct OutputPath {
  std::string option;  // the option's name, e.g. "json"
  std::string path;

  bool IsStdout() const { return path == "-"; }
};

inline constexpr std::string_view kJsonOption = "json";
inline constexpr std::string_view kRinexNavOption = "rinex-nav";
inline constexpr std::string_view kRinexObsOption = "rinex-obs";
inline constexpr std::string_view kHtmlOption = "html";

// -rinex and the options that shape the RINEX files.
struct RinexConfig {
  std::string dir;          // -rinex: both files there under their long names
  std::string marker;       // -rinex-marker; empty: from the input's name
  int64_t interval_ms = 0;  // -rinex-interval; 0: every epoch
  int64_t split_s = 0;      // -rinex-split: 3600 or 86400; 0: one file per run
  int version = 3;          // -rinex-version of the navigation files
};

// A -msgtypes or -exclude-msgtypes list, with its text for messages.
struct MsgTypeList {
  MsgTypeSet set;
  std::string text;
};

// One input of the run, named for the lines of a run of several.
struct StreamInput {
  std::string label;  // the -streams file's, else the mountpoint or the file's name
  input::InputName name;
  // ntrip://host[:port]/*: stands for every mountpoint of the caster's table.
  bool every_mountpoint = false;
};

class MetricsHub;

struct RunConfig {
  input::SourceOptions input;            // what is read, and how a live input behaves
  std::optional<util::Time> rtcm_start;  // none: the clock at the start dates the messages
  bool rtcm_start_auto = false;          // -rtcm-start auto: the stream's own messages date it
  util::Time show_start;                 // zero: no lower bound
  util::Time show_end;                   // zero: no upper bound

  bool summary = false;
  bool quiet = false;
  bool decodeAll = false;
  double elevation_mask = 10;  // degrees, for the completeness of -summary and -json  // report
                               // lines for every message the rtcm layer decodes (-decode-all)
  std::optional<MsgTypeList> msgtypes;
  std::optional<MsgTypeList> exclude_msgtypes;

  // -html-every: how often a live input's page is rewritten.
  std::chrono::milliseconds html_every{10000};

  // -metrics: where the Prometheus endpoint listens.
  std::optional<ListenAddress> metrics;
  // A live input without a byte this long is in an outage (-outage).
  double outage_seconds = 10;
  // -status: a status line this often; 0 for none.
  double status_seconds = 0;

  RinexConfig rinex;
  // -check: the thresholds, defaults included; none without the option.
  std::optional<std::vector<quality::Threshold>> checks;

  // Every input given (-rtcmfile, -streams) in their order; `input.input` is
  // the first. More than one makes a run of several streams.
  std::vector<StreamInput> streams;
  // -mount-filter: what ntrip://host/* keeps of the caster's table.
  std::string mount_filter;
  // A stream of a run of several: its label, which its lines carry, and the
  // counts every stream shares one -metrics endpoint through.
  std::string stream_label;
  std::shared_ptr<MetricsHub> metrics_hub;

  bool Several() const {
    return streams.size() > 1 || (streams.size() == 1 && streams.front().every_mountpoint);
  }

  // Every output option given, once each (the last value counts).
  std::vector<OutputPath> outputs;

  // The output of `option`, or null when it was not given.
  const OutputPath* Output(std::string_view option) const {
    for (const OutputPath& o : outputs) {
      if (o.option == option) return &o;
    }
    return nullptr;
  }

  // Data arrives over time (a followed file, standard input, a stream), so
  // what is made of it goes out as it comes.
  bool Live() const { return input.follow || input.input.kind != input::InputName::Kind::kFile; }
  // The bytes' arrival says something of the link: a network input, a followed
  // file, or standard input from a pipe or a terminal (not from a file).
  bool LinkJudged() const {
    if (input.input.kind == input::InputName::Kind::kStdin) return !util::IsRegularFileFd(0);
    return Live();
  }

  MsgSelection Selection() const {
    return MsgSelection(msgtypes ? &msgtypes->set : nullptr,
                        exclude_msgtypes ? &exclude_msgtypes->set : nullptr);
  }
};

}  // namespace app
