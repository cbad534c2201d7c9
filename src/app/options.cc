#include "app/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/version.h"
#include "input/stream_url.h"
#include "util/platform.h"

namespace app {

std::string Usage(const char* prog) {
  std::string u = "Usage of ";
  u += prog;
  u +=
      ":\n"
      "  -rtcmfile string\n"
      "    \tRTCM 3 file to analyse; - for standard input; tcp://host:port;\n"
      "    \tntrip://[user[:password]@]host[:port]/MOUNTPOINT (credentials also from\n"
      "    \tNTRIP_USER and NTRIP_PASSWORD); ntrip://host[:port]/ lists the caster's streams\n"
      "  -rtcm-start string\n"
      "    \treference time for dates of the messages (e.g. \"2024-03-01 12:00:00\"; default now)\n"
      "  -show-start string\n"
      "    \treport only messages later than this time\n"
      "  -show-end string\n"
      "    \treport only messages earlier than this time\n"
      // Inventory, filters and guards.
      "  -summary\n"
      "    \tafter the report, an inventory of the whole input (log type \"summary\")\n"
      "  -msgtypes list\n"
      "    \treport only these messages: numbers, ranges and the words msm4, msm7, msm, station\n"
      "    \t(e.g. \"1005,1006,1071-1127\")\n"
      "  -exclude-msgtypes list\n"
      "    \treport every message but these (same form as -msgtypes)\n"
      "  -quiet\n"
      "    \tno per-message report lines; CRC errors, errors, the summary and the elapsed time "
      "still come\n"
      "  -json path\n"
      "    \tone JSON object per line for every frame, CRC failure, skipped run and incomplete\n"
      "    \tframe, written to path (created or truncated; - for standard output, where the\n"
      "    \tconsole report then is not written: it goes to standard error)\n"
      "  -version\n"
      "    \tprint the name, version and commit, then exit\n"
      // Live inputs.
      "  -follow\n"
      "    \tkeep reading the file as it grows, like tail -f, until interrupted\n"
      "  -timeout seconds\n"
      "    \ttcp:// and ntrip://: a connection silent this long is lost and made again (default "
      "30)\n"
      "  -no-reconnect\n"
      "    \ttcp:// and ntrip://: a lost connection ends the run with status 1\n"
      "\n"
      "Exit status: 0 the run completed; 1 the input cannot be opened or read; 2 an option\n"
      "error; 3 the run completed but some report lines could not be written; 70 an internal\n"
      "fault; 130/143 interrupted by SIGINT/SIGTERM. With tcp:// and ntrip://, 1 also means\n"
      "that the caster refused, or the connection failed (or was lost, with -no-reconnect).\n"
      "\n"
      "Example:\n"
      "  ";
  u += prog;
  u += " -rtcmfile station.rtcm3 -rtcm-start \"2022-12-13 01:09:00\" -summary -quiet\n";
  return u;
}

namespace {

ParseOutcome& OptionError(ParseOutcome& out, const char* prog, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", prog, text.c_str());
  std::fputs(Usage(prog).c_str(), stderr);
  out.exit = true;
  out.status = 2;
  return out;
}

// A positive, finite number of seconds; at most a year, so that it fits a duration.
bool ParseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(v > 0) || v > 366.0 * 86400) return false;
  seconds = v;
  return true;
}

// A malformed list is an option error that names the bad element.
bool TakeMsgTypes(const char* prog, const char* name, const char* text,
                  std::optional<MsgTypeSet>& into) {
  const MsgTypeParse p = ParseMsgTypeList(text);
  if (!p.err.empty()) {
    std::fprintf(stderr, "%s: -%s \"%s\": %s\n", prog, name, text, p.err.c_str());
    return false;
  }
  into = p.set;
  return true;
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

// Truncating the output must never destroy the input.
std::string JsonPathProblem(const Options& o) {
  if (!o.json_given) return {};
  if (o.json.empty()) return "needs a path, or - for standard output";
  if (o.json == "-" || o.rtcmfile.empty()) return {};
  // A device may be both (the null device): only a regular file is at stake.
  if (o.rtcmfile == "-" && util::IsRegularFileFd(0) && util::NamesStandardInput(o.json)) {
    return "\"" + o.json + "\" is the file standard input reads";
  }
  std::error_code ec;
  if (std::filesystem::equivalent(util::FsPath(o.json), util::FsPath(o.rtcmfile), ec)) {
    return "\"" + o.json + "\" is the input file";
  }
  return {};
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv) {
  ParseOutcome out;
  const char* prog = argc > 0 && argv[0] != nullptr ? argv[0] : "rtcmscope";
  enum { kFile = 1, kStart, kShowStart, kShowEnd, kHelp };
  // Inventory, filters and guards.
  enum { kSummary = 100, kMsgTypes, kExcludeMsgTypes, kQuiet, kVersion, kJson };
  // Live inputs.
  enum { kFollow = 200, kTimeout, kNoReconnect };
  static const option kLong[] = {
      {"rtcmfile", required_argument, nullptr, kFile},
      {"rtcm-start", required_argument, nullptr, kStart},
      {"show-start", required_argument, nullptr, kShowStart},
      {"show-end", required_argument, nullptr, kShowEnd},
      {"h", no_argument, nullptr, kHelp},
      {"help", no_argument, nullptr, kHelp},
      // Inventory, filters and guards.
      {"summary", no_argument, nullptr, kSummary},
      {"msgtypes", required_argument, nullptr, kMsgTypes},
      {"exclude-msgtypes", required_argument, nullptr, kExcludeMsgTypes},
      {"quiet", no_argument, nullptr, kQuiet},
      {"version", no_argument, nullptr, kVersion},
      {"json", required_argument, nullptr, kJson},
      // Live inputs.
      {"follow", no_argument, nullptr, kFollow},
      {"timeout", required_argument, nullptr, kTimeout},
      {"no-reconnect", no_argument, nullptr, kNoReconnect},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // full re-initialisation, so that the parser can run more than once
  opterr = 1;  // the parser names the offending option on standard error
  for (;;) {
    const int c = getopt_long_only(argc, argv, "+", kLong, nullptr);
    if (c == -1) break;
    switch (c) {
      case kFile:
        out.options.rtcmfile = optarg;
        break;
      case kStart:
        out.options.rtcm_start = optarg;
        break;
      case kShowStart:
        out.options.show_start = optarg;
        break;
      case kShowEnd:
        out.options.show_end = optarg;
        break;
      // Inventory, filters and guards.
      case kSummary:
        out.options.summary = true;
        break;
      case kQuiet:
        out.options.quiet = true;
        break;
      case kMsgTypes:
      case kExcludeMsgTypes:
        if (!TakeMsgTypes(prog, c == kMsgTypes ? "msgtypes" : "exclude-msgtypes", optarg,
                          c == kMsgTypes ? out.options.msgtypes : out.options.exclude_msgtypes)) {
          std::fputs(Usage(prog).c_str(), stderr);
          out.exit = true;
          out.status = 2;
          return out;
        }
        break;
      case kJson:
        out.options.json = optarg;
        out.options.json_given = true;
        break;
      // Live inputs.
      case kFollow:
        out.options.follow = true;
        break;
      case kNoReconnect:
        out.options.no_reconnect = true;
        break;
      case kTimeout:
        if (!ParseSeconds(optarg, out.options.timeout_s)) {
          return OptionError(
              out, prog,
              std::string("-timeout wants a positive number of seconds, not \"") + optarg + "\"");
        }
        break;
      case kVersion:
        std::printf("%s\n", VersionText().c_str());
        std::fflush(stdout);
        out.exit = true;
        out.status = 0;
        return out;
      case kHelp:
        std::fputs(Usage(prog).c_str(), stdout);
        std::fflush(stdout);
        out.exit = true;
        out.status = 0;
        return out;
      default:
        std::fputs(Usage(prog).c_str(), stderr);
        out.exit = true;
        out.status = 2;
        return out;
    }
  }
  for (int i = optind; i < argc; ++i) out.rest.emplace_back(argv[i]);
  WarnIgnored(out.rest);
  if (const std::string bad = JsonPathProblem(out.options); !bad.empty()) {
    std::fprintf(stderr, "%s: -json: %s\n", prog, bad.c_str());
    std::fputs(Usage(prog).c_str(), stderr);
    out.exit = true;
    out.status = 2;
    return out;
  }
  if (out.options.rtcmfile.empty()) {
    std::fprintf(stderr, "%s: option -rtcmfile is required\n", prog);
    std::fputs(Usage(prog).c_str(), stderr);
    out.exit = true;
    out.status = 2;
    return out;
  }
  const std::string& in = out.options.rtcmfile;
  if (input::IsNetworkUrl(in)) {
    const std::string error = input::ParseStreamUrl(in).second;
    if (!error.empty()) return OptionError(out, prog, "-rtcmfile: " + error);
  }
  if (out.options.follow && (in == "-" || input::IsNetworkUrl(in))) {
    return OptionError(out, prog, "-follow works with a file, not with standard input or a URL");
  }
  return out;
}

}  // namespace app
