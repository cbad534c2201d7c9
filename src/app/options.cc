#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "app/exit_status.h"
#include "app/version.h"
#include "input/gga.h"
#include "input/stream_url.h"
#include "util/platform.h"

namespace app {

namespace {

using util::Status;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

Status BadValue(const OptionSpec& o, std::string_view value, std::string_view why) {
  return Status::InvalidInput("-" + std::string(o.name) + " " + Quoted(value) + ": " +
                              std::string(why));
}

// The option that `name` names: itself, or the only one it begins.
util::StatusOr<const OptionSpec*> FindOption(std::string_view name) {
  std::vector<const OptionSpec*> begun;
  for (const OptionSpec& o : OptionTable()) {
    if (o.name == name) return &o;
    if (o.name.starts_with(name) && (begun.empty() || begun.back()->id != o.id)) {
      begun.push_back(&o);
    }
  }
  if (begun.size() == 1) return begun.front();
  if (begun.empty()) return Status::NotFound("-" + std::string(name) + ": no such option");
  std::string names;
  for (const OptionSpec* o : begun) names += (names.empty() ? "-" : ", -") + std::string(o->name);
  return Status::InvalidInput("-" + std::string(name) + ": ambiguous, it begins " + names);
}

// A positive, finite number of seconds; at most a year, so that it fits a duration.
std::optional<double> ParseSeconds(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno != 0 || !(v > 0) || v > 366.0 * 86400) {
    return std::nullopt;
  }
  return v;
}

// An elevation: a finite number of degrees from 0 to 90.
std::optional<double> ParseDegrees(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno != 0 || !(v >= 0 && v <= 90)) {
    return std::nullopt;
  }
  return v;
}

// An empty time is no time given, as it always was.
util::StatusOr<std::optional<util::Time>> ParseTime(const OptionSpec& o, const std::string& text) {
  if (text.empty()) return std::optional<util::Time>();
  bool matched = false;
  const util::Time t = util::TryStrToTime(text, util::Time::Zero(), &matched);
  if (!matched) {
    const char* autoToo = o.id == OptionId::kRtcmStart ? "auto or " : "";
    return BadValue(o, text, "expected " + std::string(autoToo) + ExpectedValue(o.value));
  }
  return std::optional<util::Time>(t);
}

// Every output option is taken alike, so that each is opened before the input is read.
Status TakeOutput(const OptionSpec& o, const std::string& path, RunConfig& c) {
  if (path.empty()) {
    return Status::InvalidInput("-" + std::string(o.name) + ": needs " + ExpectedValue(o.value));
  }
  if ((o.id == OptionId::kRinexNav || o.id == OptionId::kRinexObs || o.id == OptionId::kHtml) &&
      path == "-") {
    return Status::InvalidInput("-" + std::string(o.name) +
                                ": needs a file path (standard output carries the report)");
  }
  std::erase_if(c.outputs, [&](const OutputPath& out) { return out.option == o.name; });
  c.outputs.push_back({std::string(o.name), path});
  return Status::OK();
}

// An input as given, classified once every option is known.
struct GivenInput {
  std::string label;  // "" to take the mountpoint or the file's name
  std::string text;
  std::string where;  // what an error line names first: "-rtcmfile" or the file and line
};

// "Label input" or "input" of a -streams line, comments and blanks taken off;
// false for a line that says nothing.
util::StatusOr<bool> SplitStreamLine(std::string_view line, GivenInput& in) {
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
    line = line.substr(0, hash);
  }
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) != 0) ++i;
    const size_t start = i;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])) == 0) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.empty()) return false;
  if (words.size() > 2) {
    return Status::InvalidInput("expected an optional label and one input, found " +
                                std::to_string(words.size()) + " words");
  }
  in.label = words.size() == 2 ? std::string(words[0]) : "";
  in.text = std::string(words.back());
  return true;
}

// The inputs of a -streams file, one a line.
Status ReadStreamsFile(const OptionSpec& o, const std::string& path,
                       std::vector<GivenInput>& inputs) {
  std::ifstream file(util::FsPath(path));
  if (path.empty() || !file.good()) return BadValue(o, path, "expected " + ExpectedValue(o.value));
  std::string line;
  for (int n = 1; std::getline(file, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    GivenInput in;
    in.where = "-streams " + Quoted(path) + ": line " + std::to_string(n);
    auto said = SplitStreamLine(line, in);
    if (!said.ok()) return Status::InvalidInput(in.where + ": " + said.status().message());
    if (said.value()) inputs.push_back(std::move(in));
  }
  return Status::OK();
}

Status TakeValue(const OptionSpec& o, const std::string& value, RunConfig& c,
                 std::vector<GivenInput>& inputs) {
  if (o.value == ValueKind::kOutput) return TakeOutput(o, value, c);
  switch (o.id) {
    case OptionId::kRtcmFile:
      // An empty value names nothing, as it always did: no input is still required.
      if (!value.empty()) inputs.push_back({"", value, "-rtcmfile"});
      return Status::OK();
    case OptionId::kStreams:
      return ReadStreamsFile(o, value, inputs);
    case OptionId::kMountFilter:
      if (value.empty()) return BadValue(o, value, "expected a text to look for");
      c.mount_filter = value;
      return Status::OK();
    case OptionId::kRtcmStart:
    case OptionId::kShowStart:
    case OptionId::kShowEnd: {
      if (o.id == OptionId::kRtcmStart && value == "auto") {
        c.rtcm_start.reset();
        c.rtcm_start_auto = true;
        return Status::OK();
      }
      auto t = ParseTime(o, value);
      if (!t.ok()) return t.status();
      if (o.id == OptionId::kRtcmStart) {
        c.rtcm_start = t.value();
        c.rtcm_start_auto = false;
      } else {
        (o.id == OptionId::kShowStart ? c.show_start : c.show_end) =
            t.value().value_or(util::Time::Zero());
      }
      return Status::OK();
    }
    case OptionId::kCheck: {
      auto checks = quality::ParseChecks(value);
      if (!checks.ok()) return BadValue(o, value, checks.status().message());
      c.checks = std::move(checks).value();
      return Status::OK();
    }
    case OptionId::kMsgTypes:
    case OptionId::kExcludeMsgTypes: {
      auto set = ParseMsgTypeList(value);
      if (!set.ok()) return BadValue(o, value, set.status().message());
      (o.id == OptionId::kMsgTypes ? c.msgtypes : c.exclude_msgtypes) =
          MsgTypeList{std::move(set).value(), value};
      return Status::OK();
    }
    case OptionId::kTlsCa: {
      if (value.empty() || !std::ifstream(util::FsPath(value)).good()) {
        return BadValue(o, value, "expected " + ExpectedValue(o.value));
      }
      c.input.net.tls_ca = value;
      return Status::OK();
    }
    case OptionId::kOutage:
    case OptionId::kStatus: {
      const std::optional<double> seconds = ParseSeconds(value);
      if (!seconds) return BadValue(o, value, "expected " + ExpectedValue(o.value));
      (o.id == OptionId::kOutage ? c.outage_seconds : c.status_seconds) = *seconds;
      return Status::OK();
    }
    case OptionId::kTimeout:
    case OptionId::kGgaEvery:
    case OptionId::kHtmlEvery: {
      const std::optional<double> seconds = ParseSeconds(value);
      if (!seconds) return BadValue(o, value, "expected " + ExpectedValue(o.value));
      const auto ms = std::chrono::milliseconds(static_cast<int64_t>(*seconds * 1000 + 0.5));
      if (o.id == OptionId::kHtmlEvery) {
        c.html_every = ms;
      } else {
        (o.id == OptionId::kTimeout ? c.input.silence : c.input.net.gga_every) = ms;
      }
      return Status::OK();
    }
    case OptionId::kRinex: {
      std::error_code ec;
      if (value.empty() || !std::filesystem::is_directory(util::FsPath(value), ec)) {
        return BadValue(o, value, "expected " + ExpectedValue(o.value));
      }
      c.rinex.dir = value;
      return Status::OK();
    }
    case OptionId::kRinexMarker:
      if (value.empty()) return BadValue(o, value, "expected a station name");
      c.rinex.marker = value;
      return Status::OK();
    case OptionId::kRinexInterval: {
      const std::optional<double> seconds = ParseSeconds(value);
      const int64_t ms = seconds ? static_cast<int64_t>(*seconds * 1000 + 0.5) : 0;
      if (ms <= 0 || std::abs(ms - *seconds * 1000) > 1e-6) {
        return BadValue(o, value, "expected a positive number of seconds in whole milliseconds");
      }
      c.rinex.interval_ms = ms;
      return Status::OK();
    }
    case OptionId::kRinexSplit:
      if (value != "1h" && value != "1d") return BadValue(o, value, "expected 1h or 1d");
      c.rinex.split_s = value == "1h" ? 3600 : 86400;
      return Status::OK();
    case OptionId::kRinexVersion:
      if (value != "3" && value != "4") return BadValue(o, value, "expected 3 or 4");
      c.rinex.version = value == "3" ? 3 : 4;
      return Status::OK();
    case OptionId::kElevationMask: {
      const std::optional<double> degrees = ParseDegrees(value);
      if (!degrees) return BadValue(o, value, "expected " + ExpectedValue(o.value));
      c.elevation_mask = *degrees;
      return Status::OK();
    }
    case OptionId::kMetrics: {
      c.metrics = ParseListenAddress(value);
      if (!c.metrics) return BadValue(o, value, "expected " + ExpectedValue(o.value));
      return Status::OK();
    }
    case OptionId::kGga: {
      c.input.gga_auto = value == "auto";
      c.input.net.gga.reset();
      if (c.input.gga_auto) return Status::OK();
      c.input.net.gga = input::ParseGgaPosition(value);
      if (!c.input.net.gga) return BadValue(o, value, "expected " + ExpectedValue(o.value));
      return Status::OK();
    }
    default:
      return BadValue(o, value, "the option takes no value");
  }
}

void TakeFlag(const OptionSpec& o, RunConfig& c) {
  switch (o.id) {
    case OptionId::kSummary:
      c.summary = true;
      break;
    case OptionId::kQuiet:
      c.quiet = true;
      break;
    case OptionId::kDecodeAll:
      c.decodeAll = true;
      break;
    case OptionId::kFollow:
      c.input.follow = true;
      break;
    case OptionId::kNoReconnect:
      c.input.reconnect = false;
      break;
    case OptionId::kTlsInsecure:
      c.input.net.tls_insecure = true;
      break;
    default:
      break;
  }
}

// Truncating an output must never destroy the input.
Status CheckOutputs(const RunConfig& c) {
  const auto kind = c.input.input.kind;
  // A device may be both (the null device): only a regular file is at stake.
  const bool stdin_file = kind == input::InputName::Kind::kStdin && util::IsRegularFileFd(0);
  if (kind != input::InputName::Kind::kFile && !stdin_file) return Status::OK();
  for (const OutputPath& out : c.outputs) {
    if (out.IsStdout()) continue;
    if (stdin_file) {
      if (util::NamesStandardInput(out.path)) {
        return Status::InvalidInput("-" + out.option + ": " + Quoted(out.path) +
                                    " is the file standard input reads");
      }
      continue;
    }
    std::error_code ec;
    if (std::filesystem::equivalent(util::FsPath(out.path), util::FsPath(c.input.input.path), ec)) {
      return Status::InvalidInput("-" + out.option + ": " + Quoted(out.path) +
                                  " is the input file");
    }
  }
  return Status::OK();
}

// The RINEX options need a RINEX output, and -rinex names its files itself.
Status CheckRinex(const RunConfig& c) {
  const bool fixed = c.Output(kRinexObsOption) || c.Output(kRinexNavOption);
  if (!c.rinex.dir.empty() && fixed) {
    return Status::InvalidInput(
        "-rinex names both files itself: give it or -rinex-obs/-rinex-nav, not both");
  }
  if (c.rinex.split_s > 0 && c.rinex.dir.empty()) {
    return Status::InvalidInput("-rinex-split needs -rinex DIR (each file is named by its span)");
  }
  const bool shaped = !c.rinex.marker.empty() || c.rinex.interval_ms > 0 || c.rinex.version != 3;
  if (shaped && c.rinex.dir.empty() && !fixed) {
    return Status::InvalidInput(
        "-rinex-marker, -rinex-interval and -rinex-version need -rinex, -rinex-obs or -rinex-nav");
  }
  return Status::OK();
}

// An input's label when the command line gives none: the mountpoint, the
// file's name, or the host of a caster.
std::string DefaultLabel(const input::InputName& in) {
  if (in.kind == input::InputName::Kind::kStdin) return "stdin";
  if (in.IsNetwork()) return in.url.mountpoint.empty() ? in.url.HostPort() : in.url.mountpoint;
  return util::FsPath(in.path).filename().generic_string();
}

util::StatusOr<StreamInput> ClassifyGiven(const GivenInput& given) {
  auto in = input::ClassifyInput(given.text);
  if (!in.ok()) return Status::InvalidInput(given.where + ": " + in.status().message());
  StreamInput s{given.label, std::move(in).value(), false};
  s.every_mountpoint = s.name.kind == input::InputName::Kind::kStream && s.name.url.IsNtrip() &&
                       s.name.url.mountpoint == "*";
  if (s.label.empty()) s.label = DefaultLabel(s.name);
  return s;
}

// Labels name the streams in every output: one given twice is an error, one
// made from two inputs of the same name takes a number.
Status CheckLabels(const std::vector<GivenInput>& given, std::vector<StreamInput>& streams) {
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (given[i].label.empty()) continue;
    if (!seen.emplace(streams[i].label, i).second) {
      return Status::InvalidInput(given[i].where + ": the label " + Quoted(streams[i].label) +
                                  " names another input already");
    }
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    if (!given[i].label.empty()) continue;
    std::string label = streams[i].label;
    for (int n = 2; seen.contains(label); ++n) label = streams[i].label + "#" + std::to_string(n);
    seen.emplace(label, i);
    streams[i].label = std::move(label);
  }
  return Status::OK();
}

// A run of several inputs: each is a stream of its own, so what names one
// file for the whole run cannot be given.
Status CheckSeveral(const std::vector<GivenInput>& given, RunConfig& c) {
  if (Status s = CheckLabels(given, c.streams); !s.ok()) return s;
  int stdins = 0;
  bool files = false;
  bool ntrip = false;
  for (size_t i = 0; i < c.streams.size(); ++i) {
    const input::InputName& in = c.streams[i].name;
    if (in.kind == input::InputName::Kind::kCasterTable) {
      return Status::InvalidInput(given[i].where + ": " + in.Shown() +
                                  " lists a caster's streams; to watch them all, end it with /*");
    }
    stdins += in.kind == input::InputName::Kind::kStdin ? 1 : 0;
    files = files || in.kind == input::InputName::Kind::kFile;
    ntrip = ntrip || (in.kind == input::InputName::Kind::kStream && in.url.IsNtrip());
  }
  if (stdins > 1) return Status::InvalidInput("standard input (-) can be read only once");
  if (c.input.follow && !files) {
    return Status::InvalidInput("-follow works with a file, not with standard input or a URL");
  }
  if ((c.input.gga_auto || c.input.net.gga) && !ntrip) {
    return Status::InvalidInput("-gga works with an ntrip:// or ntrips:// mountpoint");
  }
  for (std::string_view one : {kRinexObsOption, kRinexNavOption, kHtmlOption}) {
    if (c.Output(one)) {
      return Status::InvalidInput("-" + std::string(one) +
                                  " names one file for one input; with several inputs, -rinex "
                                  "DIR names a file for each");
    }
  }
  if (!c.rinex.marker.empty()) {
    return Status::InvalidInput(
        "-rinex-marker names one station; with several inputs each "
        "stream's files are named by its own");
  }
  if (Status r = CheckRinex(c); !r.ok()) return r;
  for (const StreamInput& s : c.streams) {
    c.input.input = s.name;
    if (Status o = CheckOutputs(c); !o.ok()) return o;
  }
  c.input.input = c.streams.front().name;
  return Status::OK();
}

// What the options say together, once each is known.
Status Complete(const std::vector<GivenInput>& given, RunConfig& c) {
  if (given.empty()) {
    return Status::InvalidInput("option -rtcmfile is required (" +
                                ExpectedValue(ValueKind::kInput) + ")");
  }
  c.streams.clear();
  bool everyMountpoint = false;
  for (const GivenInput& g : given) {
    auto s = ClassifyGiven(g);
    if (!s.ok()) return s.status();
    everyMountpoint = everyMountpoint || s.value().every_mountpoint;
    c.streams.push_back(std::move(s).value());
  }
  if (!c.mount_filter.empty() && !everyMountpoint) {
    return Status::InvalidInput(
        "-mount-filter chooses among a caster's streams: it needs "
        "ntrip://host[:port]/*");
  }
  c.input.input = c.streams.front().name;
  if (c.Several()) return CheckSeveral(given, c);
  if (c.input.follow && c.input.input.kind != input::InputName::Kind::kFile) {
    return Status::InvalidInput("-follow works with a file, not with standard input or a URL");
  }
  const bool gga = c.input.gga_auto || c.input.net.gga;
  if (gga &&
      (c.input.input.kind != input::InputName::Kind::kStream || !c.input.input.url.IsNtrip())) {
    return Status::InvalidInput("-gga works with an ntrip:// or ntrips:// mountpoint");
  }
  if (Status r = CheckRinex(c); !r.ok()) return r;
  return CheckOutputs(c);
}

// Parsing stops at the first non-option, so a time written without quotes
// silently ended the options; say what was ignored and why.
void WarnIgnored(const std::vector<std::string>& rest) {
  if (rest.empty()) return;
  std::string list;
  for (const std::string& a : rest) {
    if (!list.empty()) list += ' ';
    list += '"' + input::WithoutPassword(a) + '"';
  }
  std::fprintf(stderr,
               "warning: ignored arguments after the options: %s (option parsing stops at the "
               "first argument that is not an option; times with a space must be quoted, e.g. "
               "-show-start \"2022-12-14 06:00:00\")\n",
               list.c_str());
}

// The arguments one by one; what they say together is left to Complete.
util::StatusOr<CommandLine> ReadArguments(std::span<const std::string> args,
                                          std::vector<GivenInput>& inputs) {
  CommandLine cl;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view body = std::string_view(arg).substr(arg[1] == '-' ? 2 : 1);
    std::optional<std::string> value;
    if (const size_t eq = body.find('='); eq != std::string_view::npos) {
      value = std::string(body.substr(eq + 1));
      body = body.substr(0, eq);
    }
    auto found = FindOption(body);
    if (!found.ok()) return found.status();
    const OptionSpec& o = *found.value();
    if (o.value == ValueKind::kNone) {
      if (value) return BadValue(o, *value, "the option takes no value");
      if (o.id == OptionId::kHelp || o.id == OptionId::kVersion) {
        cl.action =
            o.id == OptionId::kHelp ? CommandLine::Action::kHelp : CommandLine::Action::kVersion;
        return cl;
      }
      TakeFlag(o, cl.config);
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        return Status::InvalidInput("-" + std::string(o.name) +
                                    ": the value is missing; expected " + ExpectedValue(o.value));
      }
      value = args[++i];
    }
    if (Status s = TakeValue(o, *value, cl.config, inputs); !s.ok()) return s;
    if (cl.input_text.empty() && !inputs.empty()) cl.input_text = inputs.front().text;
  }
  cl.ignored.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return cl;
}

}  // namespace

util::StatusOr<CommandLine> ParseCommandLine(std::span<const std::string> args) {
  std::vector<GivenInput> inputs;
  auto cl = ReadArguments(args, inputs);
  if (!cl.ok() || cl.value().action != CommandLine::Action::kRun) return cl;
  if (Status s = Complete(inputs, cl.value().config); !s.ok()) return s;
  return cl;
}

std::string OptionErrorText(const util::Status& error) {
  return "rtcmscope: " + error.message() + "\ntry 'rtcmscope -h'\n";
}

ParseOutcome ParseOptions(int argc, char** argv) {
  ParseOutcome out;
  const char* prog = argc > 0 && argv[0] != nullptr ? argv[0] : "rtcmscope";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto fail = [&](const Status& error) {
    std::fputs(OptionErrorText(error).c_str(), stderr);
    out.exit = true;
    out.status = kExitOptionError;
    return out;
  };
  std::vector<GivenInput> inputs;
  auto read = ReadArguments(args, inputs);
  if (!read.ok()) return fail(read.status());
  CommandLine& cl = read.value();
  if (cl.action != CommandLine::Action::kRun) {
    const std::string text =
        cl.action == CommandLine::Action::kHelp ? Usage(prog) : VersionText() + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    out.exit = true;
    out.status = kExitOk;
    return out;
  }
  // Before an error: the ignored arguments are often why -rtcmfile is missing.
  WarnIgnored(cl.ignored);
  if (Status s = Complete(inputs, cl.config); !s.ok()) return fail(s);
  out.config = std::move(cl.config);
  return out;
}

}  // namespace app
