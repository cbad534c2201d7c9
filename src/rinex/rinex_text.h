// The fixed-width pieces of RINEX 3 text: numbers in the D19.12 form of the
// navigation records, epochs, and header lines with their labels in columns
// 61-80.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/time.h"

namespace rinex {

// " .123456789012D+03" right-aligned in 19 columns: twelve significant digits
// after a leading point, as the format's examples print them.
void AppendD19(std::string& out, double v);

// "2022 12 13 00 10 00" of the calendar fields of `t` (whole seconds).
void AppendNavEpoch(std::string& out, const util::Time& t);

// `text` in columns 1-60, `label` from column 61, and a line end.
void AppendHeaderLine(std::string& out, std::string_view text, std::string_view label);

}  // namespace rinex
