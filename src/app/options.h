// The command line: from the arguments to a run configuration, or to the text
// that ends the process at once (-h, -version, an option error).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/option_table.h"
#include "app/run_config.h"
#include "util/status.h"

namespace app {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion };

  Action action = Action::kRun;
  RunConfig config;                  // complete only for kRun
  std::string input_text;            // the first -rtcmfile as given
  std::vector<std::string> ignored;  // arguments after the first non-option
};

// Parses the arguments after the program name; writes nothing. Options are
// -name value, -name=value or the same with two dashes; a name may be shortened
// while it stays unique; parsing stops at the first non-option. -h, -help and
// -version end the parsing where they stand. A failure's text is one line that
// names the option, the value and what was expected.
util::StatusOr<CommandLine> ParseCommandLine(std::span<const std::string> args);

struct ParseOutcome {
  RunConfig config;
  bool exit = false;  // true: the process ends now with `status`
  int status = 0;
};

// ParseCommandLine on argv, with its output: -h prints the options and
// -version the version to standard output (status 0); an error is its line
// and a hint at -h on standard error (status 2); ignored arguments give a
// warning on standard error.
ParseOutcome ParseOptions(int argc, char** argv);

// The two lines of an option error, for standard error.
std::string OptionErrorText(const util::Status& error);

}  // namespace app
