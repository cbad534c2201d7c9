#include "util/round.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(Round64, HalvesGoAwayFromZero) {
  struct Case {
    int n;
    double x, want;
  } cases[] = {
      {0, 2.5, 3},      {0, -2.5, -3},
      {0, 0.5, 1},      {0, -0.4999, 0},
      {2, 1.005, 1},  // 1.005 is just below the half in binary
      {2, 1.125, 1.13}, {5, -2148744.0 * 1, -2148744.0},
      {1, 0.25, 0.3},
  };
  for (const Case& c : cases) EXPECT_EQ(Round64(c.n, c.x), c.want) << c.n << " " << c.x;
}

TEST(Round64, RemovesNoiseOfTenthMillimetres) {
  // 38-bit coordinates times 0.0001 carry float noise that rounding to 5 places removes.
  for (int64_t v : {int64_t{-21487440000}, int64_t{44266410000}, int64_t{1}, int64_t{-1},
                    int64_t{123456789}, int64_t{-137438953471}}) {
    const double want = static_cast<double>(v) / 10000.0;
    EXPECT_EQ(Round64(5, static_cast<double>(v) * 0.0001), want) << v;
  }
}

}  // namespace
}  // namespace util
