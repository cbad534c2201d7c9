// Points in time for the whole tool: UTC instants with nanoseconds that can also
// hold the zero time (year 1, January 1), plus calendar conversions that work for
// any year (the analysis never goes through the C library's time_t range checks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

struct CivilTime {
  int64_t year = 1;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int32_t nsec = 0;
  int weekday = 0;  // 0 = Sunday
};

// An instant: seconds since 1970-01-01 00:00:00 UTC plus nanoseconds (0..999999999).
struct Time {
  static constexpr int64_t kZeroSec = -62135596800;  // 0001-01-01 00:00:00 UTC

  int64_t sec = kZeroSec;
  int32_t nsec = 0;

  static Time Zero() { return Time{}; }
  static Time Now();
  static Time FromUnix(int64_t sec, int32_t nsec = 0);
  // Builds a UTC instant; fields out of range are normalised like mktime does.
  static Time FromCivil(int64_t year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0, int32_t nsec = 0);

  bool IsZero() const { return sec == kZeroSec && nsec == 0; }
  CivilTime Civil() const;  // in UTC
  Time AddMillis(int64_t ms) const;
  Time AddNanos(int64_t ns) const;
  Time AddSeconds(int64_t s) const { return Time{sec + s, nsec}; }
  // Nanoseconds since 1970; saturates far outside ±292 years.
  int64_t UnixNano() const;
  // Seconds (with fraction) from `o` to this.
  double SecondsSince(const Time& o) const;

  friend bool operator==(const Time& a, const Time& b) {
    return a.sec == b.sec && a.nsec == b.nsec;
  }
  friend bool operator!=(const Time& a, const Time& b) { return !(a == b); }
  friend bool operator<(const Time& a, const Time& b) {
    return a.sec < b.sec || (a.sec == b.sec && a.nsec < b.nsec);
  }
  friend bool operator>(const Time& a, const Time& b) { return b < a; }
  friend bool operator<=(const Time& a, const Time& b) { return !(b < a); }
  friend bool operator>=(const Time& a, const Time& b) { return !(a < b); }
};

// An instant together with the local zone it was observed in (log records).
struct ZonedTime {
  Time t;
  int32_t utc_offset = 0;         // seconds east of UTC
  std::array<char, 16> abbrev{};  // zone abbreviation, NUL-terminated

  static ZonedTime NowLocal();
  static ZonedTime Local(const Time& t);
  CivilTime Civil() const { return t.AddSeconds(utc_offset).Civil(); }
  std::string_view Abbrev() const { return std::string_view(abbrev.data()); }
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d);

// "YYYY-MM-DD hh:mm:ss" in UTC; empty for the zero time.
std::string DateTimeString2(const Time& t);
// The same text appended to `out`.
void AppendDateTimeString2(std::string& out, const Time& t);

// |t2 - t1| in seconds, from nanosecond counts since 1970.
double SecondBetween(const Time& t1, const Time& t2);

// The instant that `text` denotes (read in UTC), trying the accepted forms in order,
// or `def` when the text is empty or matches none. `matched` (optional) says which.
Time TryStrToTime(std::string_view text, const Time& def, bool* matched = nullptr);

// The accepted forms, for messages.
extern const char* const kTimeForms;

}  // namespace util
