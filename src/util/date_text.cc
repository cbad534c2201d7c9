#include "util/date_text.h"

#include <cstdio>

namespace util {

size_t PutDateForm(char* buf, size_t size, DateForm form, const CivilTime& c,
                   std::string_view zone) {
  const long long y = static_cast<long long>(c.year);
  const int y2 = static_cast<int>(((c.year % 100) + 100) % 100);
  int n = 0;
  switch (form) {
    case DateForm::kLongDate:
      n = std::snprintf(buf, size, "%04lld-%02d-%02d", y, c.month, c.day);
      break;
    case DateForm::kShortDate:
      n = std::snprintf(buf, size, "%02d-%02d-%02d", y2, c.month, c.day);
      break;
    case DateForm::kCompactLongDate:
      n = std::snprintf(buf, size, "%04lld%02d%02d", y, c.month, c.day);
      break;
    case DateForm::kCompactShortDate:
      n = std::snprintf(buf, size, "%02d%02d%02d", y2, c.month, c.day);
      break;
    case DateForm::kLongTime:
      n = std::snprintf(buf, size, "%02d:%02d:%02d %.*s", c.hour, c.minute, c.second,
                        static_cast<int>(zone.size()), zone.empty() ? "" : zone.data());
      break;
    case DateForm::kShortTime:
      n = std::snprintf(buf, size, "%02d:%02d", c.hour, c.minute);
      break;
    case DateForm::kDateTime:
      n = std::snprintf(buf, size, "%04lld-%02d-%02d %02d:%02d:%02d", y, c.month, c.day, c.hour,
                        c.minute, c.second);
      break;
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
