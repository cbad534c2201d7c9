// The date and time texts of a calendar time, each form written in one place
// for the log patterns, the diagnostics and the report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/time.h"

namespace util {

// The four date forms come first and in this order: date_text.cc indexes a
// table by them.
enum class DateForm {
  kLongDate,          // "YYYY-MM-DD"
  kShortDate,         // "YY-MM-DD", year mod 100
  kCompactLongDate,   // "YYYYMMDD"
  kCompactShortDate,  // "YYMMDD"
  kLongTime,          // "hh:mm:ss ZONE"
  kShortTime,         // "hh:mm"
  kDateTime,          // "YYYY-MM-DD hh:mm:ss"
};

// Writes `form` of `c` into `buf` as snprintf would (cut to size - 1, NUL
// ended) and returns the length written. `zone` is the abbreviation kLongTime
// ends with.
size_t PutDateForm(char* buf, size_t size, DateForm form, const CivilTime& c,
                   std::string_view zone = {});
std::string DateFormText(DateForm form, const CivilTime& c, std::string_view zone = {});

// "YYYY-MM-DD hh:mm:ss" of `t` in the local zone.
std::string LocalDateTimeText(const Time& t);

}  // namespace util
