#include "rinex/rinex_text.h"

#include <gtest/gtest.h>

namespace rinex {
namespace {

TEST(RinexText, D19KeepsTwelveDigitsAndCarriesTheRounding) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {7.01334211044e-4, "  .701334211044D-03"},
      {-2.52953213931e-12, " -.252953213931D-11"},
      {0, "  .000000000000D+00"},
      {1, "  .100000000000D+01"},
      {604800, "  .604800000000D+06"},
      // The thirteenth digit rounds the mantissa over into the next exponent.
      {9.9999999999996, "  .100000000000D+02"},
      {-0.099999999999996, " -.100000000000D+00"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendD19(out, c.v);
    EXPECT_EQ(out, c.want) << c.v;
  }
}

TEST(RinexText, HeaderLabelsStartAtColumn61) {
  std::string out;
  AppendHeaderLine(out, "     3.05           N: GNSS NAV DATA    M: Mixed", "RINEX VERSION / TYPE");
  EXPECT_EQ(out.find("RINEX VERSION / TYPE"), 60u);
  EXPECT_EQ(out.back(), '\n');
}

}  // namespace
}  // namespace rinex
