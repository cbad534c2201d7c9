// Decimal rounding of floating-point values.
#pragma once

namespace util {

// x rounded to n decimal places: x * 10^n to the nearest integer, halves away
// from zero, divided by 10^n.
double Round64(int n, double x);

}  // namespace util
