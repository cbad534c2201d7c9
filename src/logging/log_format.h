// Turning a LogRecord into text by a pattern of "%" tokens, and the date-time
// texts the tokens print.
//
// A pattern is split at every "%"; each piece after the first starts with a
// token letter (D d E e T t L M P S s) whose text replaces it. An unknown letter
// prints nothing, an empty piece prints nothing: so "%%M" prints the message,
// "100%%" prints "100", a trailing "%" prints nothing. There is no escape for a
// literal "%".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logging/logger.h"
#include "util/time.h"

namespace logging {

// "%04d-%02d-%02d", "%02d-%02d-%02d" (year mod 100), "%04d%02d%02d",
// "%02d%02d%02d", "%02d:%02d:%02d <zone abbreviation>", "%02d:%02d", each in the
// zone that `t` carries.
std::string FmtLongDate(const util::ZonedTime& t);
std::string FmtShortDate(const util::ZonedTime& t);
std::string FmtELongDate(const util::ZonedTime& t);
std::string FmtEShortDate(const util::ZonedTime& t);
std::string FmtLongTime(const util::ZonedTime& t);
std::string FmtShortTime(const util::ZonedTime& t);

// The current local time, "YYYY-MM-DD hh:mm:ss".
std::string NowString();

// The current local time with its zone. The zone lookup is cached per second,
// which is exact: zone changes fall on whole seconds.
util::ZonedTime NowLocalFast();

// The letters a "%" token can have.
constexpr std::string_view kLogTokenLetters = "DdEeTtLMPSs";

// What in `pattern` prints nothing where its author surely meant something, in
// pattern order, each as a clause for a warning: a missing %M, an unknown token,
// a "%" without a letter (at the end, or doubled in the hope of an escape).
std::vector<std::string> LinePatternFaults(std::string_view pattern);

// The formatted record; empty when `record` is null or `pattern` empty.
std::string FormatLogRecord(std::string_view pattern, const LogRecord* record);

// A pattern split once, for writers that format many records. Not thread-safe:
// it caches the date and time texts of the last second it printed.
class LogFormatter {
 public:
  explicit LogFormatter(std::string_view pattern = "");

  void SetPattern(std::string_view pattern);
  const std::string& Pattern() const { return pattern_; }
  // Appends the formatted record to `out`.
  void Append(std::string& out, const LogRecord& record);

 private:
  struct Piece {
    char token;           // 0 for none
    std::string literal;  // copied after the token's text
  };
  struct DateCache {
    int64_t key_sec = INT64_MIN;  // local seconds the texts belong to
    std::array<char, 16> abbrev{};
    char D[16], d[16], E[16], e[16], T[32], t[8];
    uint8_t nD = 0, nd = 0, nE = 0, ne = 0, nT = 0, nt = 0;
  };
  void Refresh(const util::ZonedTime& t);

  std::string pattern_;
  std::string lead_;  // text before the first "%"
  std::vector<Piece> pieces_;
  DateCache cache_;
};

}  // namespace logging
