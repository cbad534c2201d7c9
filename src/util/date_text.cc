#include "util/date_text.h"

#include <cstdio>

namespace util {

namespace {

// The date forms, in the order of DateForm.
struct DatePattern {
  const char* format;
  bool twoDigitYear;
};
constexpr DatePattern kDatePatterns[] = {
    {"%04lld-%02d-%02d", false},
    {"%02lld-%02d-%02d", true},
    {"%04lld%02d%02d", false},
    {"%02lld%02d%02d", true},
};

bool TwoDigits(int v) { return v >= 0 && v <= 99; }

char* PutTwo(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// "%04lld-%02d-%02d %02d:%02d:%02d" for the usual years and fields, without
// the cost of snprintf: every MSM line of the report has one. False otherwise.
bool PutDateTimeFast(char* buf, size_t size, const CivilTime& c) {
  if (size < 20 || c.year < 0 || c.year > 9999 || !TwoDigits(c.month) || !TwoDigits(c.day) ||
      !TwoDigits(c.hour) || !TwoDigits(c.minute) || !TwoDigits(c.second)) {
    return false;
  }
  const int year = static_cast<int>(c.year);
  char* p = PutTwo(PutTwo(buf, year / 100), year % 100);
  *p++ = '-';
  p = PutTwo(p, c.month);
  *p++ = '-';
  p = PutTwo(p, c.day);
  *p++ = ' ';
  p = PutTwo(p, c.hour);
  *p++ = ':';
  p = PutTwo(p, c.minute);
  *p++ = ':';
  p = PutTwo(p, c.second);
  *p = '\0';
  return true;
}

}  // namespace

size_t PutDateForm(char* buf, size_t size, DateForm form, const CivilTime& c,
                   std::string_view zone) {
  int n = 0;
  if (form <= DateForm::kCompactShortDate) {
    const DatePattern& p = kDatePatterns[static_cast<int>(form)];
    const long long y =
        p.twoDigitYear ? ((c.year % 100) + 100) % 100 : static_cast<long long>(c.year);
    n = std::snprintf(buf, size, p.format, y, c.month, c.day);
  } else if (form == DateForm::kLongTime) {
    n = std::snprintf(buf, size, "%02d:%02d:%02d %.*s", c.hour, c.minute, c.second,
                      static_cast<int>(zone.size()), zone.empty() ? "" : zone.data());
  } else if (form == DateForm::kShortTime) {
    n = std::snprintf(buf, size, "%02d:%02d", c.hour, c.minute);
  } else if (PutDateTimeFast(buf, size, c)) {
    return 19;
  } else {
    n = std::snprintf(buf, size, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(c.year),
                      c.month, c.day, c.hour, c.minute, c.second);
  }
  if (n < 0 || size == 0) return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

std::string DateFormText(DateForm form, const CivilTime& c, std::string_view zone) {
  char buf[96];
  return std::string(buf, PutDateForm(buf, sizeof buf, form, c, zone));
}

std::string LocalDateTimeText(const Time& t) {
  return DateFormText(DateForm::kDateTime, ZonedTime::Local(t).Civil());
}

}  // namespace util
