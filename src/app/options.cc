#include "app/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "input/stream_url.h"

namespace app {

std::string Usage(const char* prog) {
  std::string u = "Usage of ";
  u += prog;
  u += ":\n"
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
       "  -follow\n"
       "    \tkeep reading the file as it grows, like tail -f, until interrupted\n"
       "  -timeout seconds\n"
       "    \ttcp:// and ntrip://: a connection silent this long is lost and made again (default 30)\n"
       "  -no-reconnect\n"
       "    \ttcp:// and ntrip://: a lost connection ends the run with status 1\n";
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

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv) {
  ParseOutcome out;
  const char* prog = argc > 0 && argv[0] != nullptr ? argv[0] : "rtcmscope";
  enum { kFile = 1, kStart, kShowStart, kShowEnd, kHelp, kFollow, kTimeout, kNoReconnect };
  static const option kLong[] = {
      {"rtcmfile", required_argument, nullptr, kFile},
      {"rtcm-start", required_argument, nullptr, kStart},
      {"show-start", required_argument, nullptr, kShowStart},
      {"show-end", required_argument, nullptr, kShowEnd},
      {"h", no_argument, nullptr, kHelp},
      {"help", no_argument, nullptr, kHelp},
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
      case kFile: out.options.rtcmfile = optarg; break;
      case kStart: out.options.rtcm_start = optarg; break;
      case kShowStart: out.options.show_start = optarg; break;
      case kShowEnd: out.options.show_end = optarg; break;
      case kFollow: out.options.follow = true; break;
      case kNoReconnect: out.options.no_reconnect = true; break;
      case kTimeout:
        if (!ParseSeconds(optarg, out.options.timeout_s)) {
          return OptionError(out, prog, std::string("-timeout wants a positive number of seconds, not \"") +
                                            optarg + "\"");
        }
        break;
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
