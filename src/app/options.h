// The command-line options of the tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/msg_types.h"

namespace app {

struct Options {
  std::string rtcmfile;
  std::string rtcm_start;
  std::string show_start;
  std::string show_end;

  // Inventory, filters and guards.
  bool summary = false;
  bool quiet = false;
  std::optional<MsgTypeSet> msgtypes;
  std::optional<MsgTypeSet> exclude_msgtypes;
  std::string json;  // JSON Lines output: a path, or "-" for standard output
  bool json_given = false;

  // Live inputs.
  bool follow = false;        // -follow: keep reading a regular file as it grows
  double timeout_s = 30;      // -timeout: a connection silent this long is lost
  bool no_reconnect = false;  // -no-reconnect: a lost connection ends the run (status 1)
};

struct ParseOutcome {
  Options options;
  bool exit = false;  // true: the process ends now with `status`
  int status = 0;
  std::vector<std::string> rest;  // arguments after the first non-option
};

// Parses the arguments after the program name (-name value, -name=value,
// --name value; stops at the first non-option). -h/-help print the options to
// standard output and -version the version (status 0); an unknown option, a
// missing value, a malformed message list or a missing -rtcmfile print the
// error and the options to standard error (status 2), as do a malformed tcp://
// or ntrip:// URL, -follow with one of them or with "-", and a -timeout that is
// not a positive number of seconds. Arguments left after the options give a
// warning on standard error and are ignored.
ParseOutcome ParseOptions(int argc, char** argv);

// The list of options, as printed by -h.
std::string Usage(const char* prog);

}  // namespace app
