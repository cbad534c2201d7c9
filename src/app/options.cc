#include "app/options.h"

#include <getopt.h>

#include <cstdio>

namespace app {

std::string Usage(const char* prog) {
  std::string u = "Usage of ";
  u += prog;
  u += ":\n"
       "  -rtcmfile string\n"
       "    \tRTCM 3 file to analyse\n"
       "  -rtcm-start string\n"
       "    \treference time for dates of the messages (e.g. \"2024-03-01 12:00:00\"; default now)\n"
       "  -show-start string\n"
       "    \treport only messages later than this time\n"
       "  -show-end string\n"
       "    \treport only messages earlier than this time\n"
       "Exit status: 0 the run completed; 1 the input cannot be opened or read; 2 an option\n"
       "error; 3 the run completed but some report lines could not be written; 70 an internal\n"
       "fault; 130/143 interrupted by SIGINT/SIGTERM.\n";
  return u;
}

ParseOutcome ParseOptions(int argc, char** argv) {
  ParseOutcome out;
  const char* prog = argc > 0 && argv[0] != nullptr ? argv[0] : "rtcmscope";
  enum { kFile = 1, kStart, kShowStart, kShowEnd, kHelp };
  static const option kLong[] = {
      {"rtcmfile", required_argument, nullptr, kFile},
      {"rtcm-start", required_argument, nullptr, kStart},
      {"show-start", required_argument, nullptr, kShowStart},
      {"show-end", required_argument, nullptr, kShowEnd},
      {"h", no_argument, nullptr, kHelp},
      {"help", no_argument, nullptr, kHelp},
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
  }
  return out;
}

}  // namespace app
