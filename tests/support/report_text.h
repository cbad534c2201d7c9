// Report text with its clock-dependent parts masked, so that two runs over the
// same bytes compare equal: the log line's own time stamp, the delay
// "between:", the source tag and the closing "time consume:" line.
#pragma once

#include <cctype>
#include <regex>
#include <string>

namespace testsupport {

inline std::string MaskClock(const std::string& out) {
  static const std::regex stamp(R"((^|\n)\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^\]\n]*\] )");
  static const std::regex between(R"(between:[0-9.]+)");
  static const std::regex source(R"( \([A-Za-z_:~]+:\d+\)\r?(\n|$))");
  static const std::regex consume(R"((^|\n)\[\*\] \[INFO\] time consume:[0-9.]+\(s\)[^\n]*\n?)");
  std::string s = std::regex_replace(out, stamp, "$1[*] ");
  s = std::regex_replace(s, between, "between:*");
  s = std::regex_replace(s, source, " (*)$1");
  s = std::regex_replace(s, consume, "$1");
  return s;
}

// The report records of a run with the clock masked, without the line that
// says why the input ended ("cannot read ..."), which a live input has and a
// file has not.
inline std::string MaskedRecords(const std::string& out) {
  static const std::regex ended(R"((^|\n)\[\*\] \[EROR\] cannot read [^\n]*\n?)");
  return std::regex_replace(MaskClock(out), ended, "$1");
}

// The figures after "between:" and "time consume:" blanked, the rest kept as
// it is: for log files, whose lines carry no stamp of their own to mask. No
// regex: log files of a whole run are megabytes long.
inline std::string BlankClockFigures(std::string s) {
  for (const std::string key : {"between:", "time consume:"}) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, i)) {
      out.append(s, i, at + key.size() - i);
      i = at + key.size();
      while (i < s.size() &&
             (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '-'))
        ++i;
    }
    out.append(s, i, std::string::npos);
    s = std::move(out);
  }
  return s;
}

}  // namespace testsupport
