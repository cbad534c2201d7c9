// printf-style texts: one formatter for every directive the tool's texts use
// (%s %d %v %q %x %X %f %p %%, with flags, width and precision).
//
// Numbers are rendered with {fmt}; fixed-point output is the decimal nearest to
// the exact binary value with ties to even (45.125 with %.2f gives 45.12).
// A directive without a value renders as %!d(MISSING); surplus values are
// appended as %!(EXTRA v1, v2).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "util/value.h"

namespace util {

void AppendSprintf(std::string& out, std::string_view format, std::span<const Value> args);
std::string SprintfV(std::string_view format, std::span<const Value> args);

template <class... A>
std::string Sprintf(std::string_view format, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return SprintfV(format, {});
  } else {
    const Value vals[] = {Value(a)...};
    return SprintfV(format, vals);
  }
}

template <class... A>
void AppendF(std::string& out, std::string_view format, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    AppendSprintf(out, format, {});
  } else {
    const Value vals[] = {Value(a)...};
    AppendSprintf(out, format, vals);
  }
}

// The values' default forms joined print-style: a blank between two neighbours
// when neither is a text.
std::string JoinValues(std::span<const Value> args);

// Quotes and escapes a text the way %q does.
void AppendQuoted(std::string& out, std::string_view s);

}  // namespace util
