/*
 * Rounds x to n decimal places by scaling with a power of ten.
 */
#include "util/round.h"

#include <cmath>

namespace util {

double Round64(int n, double x) {
  const double p = std::pow(10.0, n);
  return std::round(x * p) / p;
}

}  // namespace util
