#include "util/fixed_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace util {
namespace {

// The report's fixed-point numbers are written without {fmt}; they must be
// byte for byte what "%.<prec>f" gives, ties to even included.
TEST(AppendFixed, MatchesPrintfRounding) {
  auto want = [](double x, int prec) { return fmt::format("{:.{}f}", x, prec); };
  auto got = [](double x, int prec) {
    std::string s;
    AppendFixed(s, x, prec);
    // The backward writers of the MSM lines give the same text, or leave x to
    // the general path.
    char buf[64];
    char* const end = buf + sizeof buf;
    const char* b = nullptr;
    if (prec == 2) b = PutFixedBackward<2>(end, x);
    if (prec == 3) b = PutFixedBackward<3>(end, x);
    if (prec == 4) b = PutFixedBackward<4>(end, x);
    if (b != nullptr && std::string_view(b, static_cast<size_t>(end - b)) != s) {
      return "backward: " + std::string(b, static_cast<size_t>(end - b));
    }
    return s;
  };
  const double edges[] = {0.0,
                          -0.0,
                          45.125,
                          0.125,
                          0.375,
                          2.5,
                          3.5,
                          -2.675,
                          0.0005,
                          -0.0005,
                          1e-320,
                          -1e-320,
                          4.9e-324,
                          0.5,
                          1.5,
                          9.9995,
                          99.995,
                          999999.99995,
                          21135368.289,
                          4503599627370495.5,
                          4503599627370496.0,
                          9.2e18,
                          1.8e19,
                          1e22,
                          1.7976931348623157e308,
                          -1.7976931348623157e308};
  for (int prec = 0; prec <= 9; ++prec) {
    for (double x : edges) EXPECT_EQ(got(x, prec), want(x, prec)) << x << " prec " << prec;
  }
  // Exact ties: k / 2^m with few fraction bits land on ...5 at the cut.
  for (int k = -4000; k <= 4000; ++k) {
    for (int m = 1; m <= 6; ++m) {
      const double x = std::ldexp(k, -m);
      for (int prec = 0; prec <= 4; ++prec) ASSERT_EQ(got(x, prec), want(x, prec)) << x;
    }
  }
  std::mt19937_64 rng(20240301);
  std::uniform_real_distribution<double> expo(-30, 25);
  for (int i = 0; i < 50000; ++i) {
    const double mag = std::pow(10.0, expo(rng));
    const double x = (rng() & 1) ? -mag : mag;
    const int prec = static_cast<int>(rng() % 10);
    ASSERT_EQ(got(x, prec), want(x, prec)) << x << " prec " << prec;
    uint64_t bits = rng();
    double y;
    std::memcpy(&y, &bits, sizeof y);
    if (std::isfinite(y)) {
      ASSERT_EQ(got(y, prec), want(y, prec)) << y << " prec " << prec;
    }
  }
  // Decimal ties are not binary ones: x * 10^prec rounded to a double may land
  // on, or on the other side of, the half that the exact product misses.
  for (int i = 0; i < 20000; ++i) {
    const int prec = 2 + static_cast<int>(rng() % 3);
    const double k = static_cast<double>(rng() % 200000000000ULL);
    double x = (k + 0.5) / std::pow(10.0, prec);
    for (int step = 0; step < 3; ++step) {
      ASSERT_EQ(got(x, prec), want(x, prec)) << x << " prec " << prec;
      ASSERT_EQ(got(-x, prec), want(-x, prec)) << -x << " prec " << prec;
      x = std::nextafter(x, step == 0 ? HUGE_VAL : 0.0);
    }
  }
  EXPECT_EQ(got(std::nan(""), 3), "NaN");
  EXPECT_EQ(got(-HUGE_VAL, 3), "-Inf");
  EXPECT_EQ(got(HUGE_VAL, 2), "Inf");
}

}  // namespace
}  // namespace util
