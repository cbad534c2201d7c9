// The options of the command line, described once. The parser, the -h text,
// the manual page and the shell completion are all made from this table, so
// they cannot disagree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app {

enum class OptionId : uint8_t {
  kRtcmFile,
  kStreams,
  kMountFilter,
  kRtcmStart,
  kShowStart,
  kShowEnd,
  kSummary,
  kElevationMask,
  kDecodeAll,
  kMsgTypes,
  kExcludeMsgTypes,
  kQuiet,
  kJson,
  kRinexNav,
  kRinexObs,
  kRinex,
  kRinexMarker,
  kRinexInterval,
  kRinexSplit,
  kRinexVersion,
  kHtml,
  kHtmlEvery,
  kVersion,
  kFollow,
  kTimeout,
  kNoReconnect,
  kTlsCa,
  kTlsInsecure,
  kGga,
  kGgaEvery,
  kMetrics,
  kOutage,
  kStatus,
  kCheck,
  kHelp,
};

// What an option's value is; it decides the parsing, the error's "expected"
// text and what the shell completes.
enum class ValueKind : uint8_t {
  kNone,       // a flag
  kInput,      // a file, - for standard input, or a stream URL
  kTime,       // one of util::kTimeForms
  kMsgTypes,   // a list of message numbers, ranges and words
  kSeconds,    // a positive number of seconds
  kOutput,     // a path to create, or - for standard output
  kFile,       // a file to read
  kPosition,   // LAT,LON,HEIGHT or auto
  kListen,     // [HOST:]PORT
  kDirectory,  // an existing directory
  kWord,       // a word of the option's own (its help names them)
  kDegrees,    // an angle from 0 to 90 degrees
  kChecks,     // thresholds on the summary's figures
};

struct OptionSpec {
  OptionId id;
  std::string_view name;  // without the leading dash
  ValueKind value;
  std::string_view arg;   // the value's name in the list of options
  std::string_view help;  // the description's lines, '\n' between them; "" keeps it unlisted
};

// Every option, in the order of the list of options.
std::span<const OptionSpec> OptionTable();

// What a value of `kind` should look like, for error lines.
std::string ExpectedValue(ValueKind kind);

// The exit statuses, as one paragraph with line ends where -h breaks it.
extern const std::string_view kExitStatusText;

// The list of options, as printed by -h.
std::string Usage(const char* prog);

// The manual page in roff (man(7) macros).
std::string ManPage();

// A bash completion script for the options and the message-type words.
std::string BashCompletion();

}  // namespace app
