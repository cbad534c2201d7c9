// The command-line options of the tool.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Options {
  std::string rtcmfile;
  std::string rtcm_start;
  std::string show_start;
  std::string show_end;
  // Live inputs.
  bool follow = false;         // -follow: keep reading a regular file as it grows
  double timeout_s = 30;       // -timeout: a connection silent this long is lost
  bool no_reconnect = false;   // -no-reconnect: a lost connection ends the run (status 1)
};

struct ParseOutcome {
  Options options;
  bool exit = false;  // true: the process ends now with `status`
  int status = 0;
  std::vector<std::string> rest;  // arguments after the first non-option
};

// Parses the arguments after the program name (-name value, -name=value,
// --name value; stops at the first non-option). -h/-help print the options to
// standard output (status 0); an unknown option, a missing value or a missing
// -rtcmfile print the error and the options to standard error (status 2), as do
// a malformed tcp:// or ntrip:// URL, -follow with one of them or with "-", and
// a -timeout that is not a positive number of seconds.
ParseOutcome ParseOptions(int argc, char** argv);

// The list of options, as printed by -h.
std::string Usage(const char* prog);

}  // namespace app
