#include "rinex/file_name.h"

#include <cctype>
#include <cstdio>

namespace rinex {

namespace {

bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool Alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Field(int64_t n, char unit) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d%c", static_cast<int>(n), unit);
  return b;
}

}  // namespace

std::string StationName(std::string_view name) {
  std::string out;
  if (name.size() >= 9) {
    bool whole = true;
    for (size_t i = 0; i < 9; ++i) {
      const char c = name[i];
      whole = whole && (i < 4 ? Alnum(c) : i < 6 ? Digit(c) : Alpha(c));
    }
    if (whole) {
      for (size_t i = 0; i < 9; ++i) out += Upper(name[i]);
      return out;
    }
  }
  for (const char c : name) {
    if (out.size() == 4) break;
    if (Alnum(c)) out += Upper(c);
  }
  out.resize(4, 'X');
  return out + "00XXX";
}

std::string PeriodField(int64_t seconds) {
  if (seconds <= 0) return "00U";
  if (seconds < 3600) return Field((seconds + 59) / 60, 'M');
  if (seconds < 86400) return Field((seconds + 3599) / 3600, 'H');
  const int64_t days = (seconds + 86399) / 86400;
  return days > 99 ? "00U" : Field(days, 'D');
}

std::string IntervalField(int64_t ms) {
  if (ms <= 0) return "00U";
  if (ms < 1000) {
    if (1000 % ms != 0) return "00U";
    const int64_t hz = 1000 / ms;
    return hz < 100 ? Field(hz, 'Z') : Field(hz / 100, 'C');
  }
  if (ms % 1000 != 0) return "00U";
  // The largest unit that holds it whole: 60 s is 01M, 30 s 30S.
  const int64_t s = ms / 1000;
  if (s % 86400 == 0) return s < 100 * 86400 ? Field(s / 86400, 'D') : "00U";
  if (s % 3600 == 0 && s < 100 * 3600) return Field(s / 3600, 'H');
  if (s % 60 == 0 && s < 6000) return Field(s / 60, 'M');
  return s < 100 ? Field(s, 'S') : "00U";
}

std::string LongFileName(const LongName& n) {
  const util::CivilTime c = n.start.Civil();
  const util::Time newYear = util::Time::FromCivil(c.year, 1, 1);
  const int doy = static_cast<int>((n.start.sec - newYear.sec) / 86400) + 1;
  char start[48];
  std::snprintf(start, sizeof start, "%04d%03d%02d%02d", static_cast<int>(c.year), doy, c.hour,
                c.minute);
  std::string out = n.station + "_" + n.source + "_" + start + "_" + n.period;
  if (!n.interval.empty()) out += "_" + n.interval;
  return out + "_" + n.type + ".rnx";
}

}  // namespace rinex
