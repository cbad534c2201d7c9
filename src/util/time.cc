#include "util/time.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "util/date_text.h"
#include "util/platform.h"

namespace util {

namespace {
constexpr int64_t kNsPerSec = 1000000000;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

// Howard Hinnant's civil-date algorithms (public domain), proleptic Gregorian.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
}

Time Time::Now() {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return Time{FloorDiv(ns, kNsPerSec),
              static_cast<int32_t>(ns - FloorDiv(ns, kNsPerSec) * kNsPerSec)};
}

Time Time::FromUnix(int64_t s, int32_t ns) { return Time{s, 0}.AddNanos(ns); }

Time Time::FromCivil(int64_t year, int month, int day, int hour, int minute, int second,
                     int32_t ns) {
  // Normalise the month first so that DaysFromCivil gets 1..12.
  int64_t m0 = static_cast<int64_t>(month) - 1;
  year += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(m0 + 1), 1) + (day - 1);
  const int64_t s =
      days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
  return Time{s, 0}.AddNanos(ns);
}

CivilTime Time::Civil() const {
  CivilTime c;
  const int64_t days = FloorDiv(sec, 86400);
  int64_t rem = sec - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  c.year = y;
  c.month = static_cast<int>(m);
  c.day = static_cast<int>(d);
  c.hour = static_cast<int>(rem / 3600);
  rem %= 3600;
  c.minute = static_cast<int>(rem / 60);
  c.second = static_cast<int>(rem % 60);
  c.nsec = nsec;
  // 1970-01-01 was a Thursday.
  c.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
  return c;
}

Time Time::AddNanos(int64_t ns) const {
  int64_t s = sec + FloorDiv(ns, kNsPerSec);
  int64_t n = static_cast<int64_t>(nsec) + (ns - FloorDiv(ns, kNsPerSec) * kNsPerSec);
  if (n >= kNsPerSec) {
    n -= kNsPerSec;
    ++s;
  }
  return Time{s, static_cast<int32_t>(n)};
}

Time Time::AddMillis(int64_t ms) const {
  return Time{sec + FloorDiv(ms, 1000), nsec}.AddNanos((ms - FloorDiv(ms, 1000) * 1000) * 1000000);
}

int64_t Time::UnixNano() const {
  constexpr int64_t kMaxSec = INT64_MAX / kNsPerSec - 1;
  if (sec > kMaxSec) return INT64_MAX;
  if (sec < -kMaxSec) return INT64_MIN;
  return sec * kNsPerSec + nsec;
}

double Time::SecondsSince(const Time& o) const {
  return static_cast<double>(sec - o.sec) + static_cast<double>(nsec - o.nsec) / 1e9;
}

ZonedTime ZonedTime::Local(const Time& t) {
  ZonedTime z;
  z.t = t;
  std::string abbrev;
  if (LocalZoneAt(t.sec, z.utc_offset, abbrev)) {
    std::strncpy(z.abbrev.data(), abbrev.c_str(), z.abbrev.size() - 1);
  } else {
    std::strncpy(z.abbrev.data(), "UTC", z.abbrev.size() - 1);
  }
  return z;
}

ZonedTime ZonedTime::NowLocal() { return Local(Time::Now()); }

std::string DateTimeString2(const Time& t) {
  std::string out;
  AppendDateTimeString2(out, t);
  return out;
}

void AppendDateTimeString2(std::string& out, const Time& t) {
  if (t.IsZero()) return;
  char buf[96];
  out.append(buf, PutDateForm(buf, sizeof buf, DateForm::kDateTime, t.Civil()));
}

double SecondBetween(const Time& t1, const Time& t2) {
  const double d = static_cast<double>(t2.UnixNano() - t1.UnixNano()) / 1e9;
  return d < 0 ? -d : d;
}

const char* const kTimeForms =
    "YYYY-MM-DD hh:mm[:ss[.fff]], YYYY/MM/DD hh:mm[:ss], YYYY-MM-DD/hh:mm[:ss], "
    "YYYY-MM-DDThh:mm:ssZ, YYYYMMDDhhmmss, YYYY/MM/DD, YYYY-MM-DD, YYYYMMDD";

namespace {

// A tiny matcher over one form: 'Y','M','D','m','s' are fixed-width digit fields,
// 'h' is one or two digits, 'F' an optional fraction, anything else a literal.
struct Parsed {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int32_t nsec = 0;
};

bool ReadDigits(std::string_view s, size_t& i, int n, int& out) {
  if (i + static_cast<size_t>(n) > s.size()) return false;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    const char c = s[i + static_cast<size_t>(k)];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  i += static_cast<size_t>(n);
  out = v;
  return true;
}

bool MatchForm(std::string_view form, std::string_view s, Parsed& p) {
  size_t i = 0;
  for (size_t f = 0; f < form.size();) {
    const char c = form[f];
    if (c == 'Y') {
      if (!ReadDigits(s, i, 4, p.year)) return false;
      f += 4;
    } else if (c == 'M') {
      if (!ReadDigits(s, i, 2, p.month)) return false;
      f += 2;
    } else if (c == 'D') {
      if (!ReadDigits(s, i, 2, p.day)) return false;
      f += 2;
    } else if (c == 'h') {
      int d1;
      if (!ReadDigits(s, i, 1, d1)) return false;
      int d2;
      size_t j = i;
      if (ReadDigits(s, j, 1, d2)) {
        i = j;
        d1 = d1 * 10 + d2;
      }
      p.hour = d1;
      f += 2;
    } else if (c == 'm') {
      if (!ReadDigits(s, i, 2, p.minute)) return false;
      f += 2;
    } else if (c == 's') {
      if (!ReadDigits(s, i, 2, p.second)) return false;
      f += 2;
      // A fraction may follow the seconds in every form that has them.
      if (i < s.size() && (s[i] == '.' || s[i] == ',') && i + 1 < s.size() && s[i + 1] >= '0' &&
          s[i + 1] <= '9') {
        ++i;
        int64_t ns = 0;
        int digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          if (digits < 9) {
            ns = ns * 10 + (s[i] - '0');
            ++digits;
          }
          ++i;
        }
        while (digits < 9) {
          ns *= 10;
          ++digits;
        }
        p.nsec = static_cast<int32_t>(ns);
      }
    } else {
      if (i >= s.size() || s[i] != c) return false;
      ++i;
      ++f;
    }
  }
  return i == s.size();
}

bool Valid(const Parsed& p) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (p.month < 1 || p.month > 12 || p.day < 1) return false;
  const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
  int dim = kDays[p.month - 1];
  if (p.month == 2 && !leap) dim = 28;
  return p.day <= dim && p.hour <= 23 && p.minute <= 59 && p.second <= 59;
}

}  // namespace

Time TryStrToTime(std::string_view text, const Time& def, bool* matched) {
  if (matched != nullptr) *matched = false;
  if (text.empty()) return def;
  static constexpr std::string_view kForms[] = {
      "YYYY-MM-DD hh:mm:ss",
      "YYYY/MM/DD hh:mm:ss",
      "YYYY-MM-DD/hh:mm:ss",
      "YYYY-MM-DDThh:mm:ssZ",
      "YYYYMMDDhhmmss",
      "YYYY-MM-DD hh:mm",
      "YYYY/MM/DD hh:mm",
      "YYYY-MM-DD/hh:mm",
      "YYYY/MM/DD",
      "YYYY-MM-DD",
      "YYYYMMDD",
  };
  for (std::string_view form : kForms) {
    Parsed p;
    if (MatchForm(form, text, p) && Valid(p)) {
      if (matched != nullptr) *matched = true;
      return Time::FromCivil(p.year, p.month, p.day, p.hour, p.minute, p.second, p.nsec);
    }
  }
  return def;
}

}  // namespace util
