// The caster table's format details as message numbers with intervals.
#include "quality/declared_section.h"

#include <gtest/gtest.h>

#include <vector>

namespace quality {
namespace {

TEST(FormatDetails, NumbersWithAndWithoutIntervals) {
  struct Case {
    const char* text;
    std::map<uint16_t, std::optional<double>> want;
  };
  const std::vector<Case> cases = {
      {"1004(1),1005(10)", {{1004, 1.0}, {1005, 10.0}}},
      {"1006(10), 1033(10), 1077(1), 1230", {{1006, 10.0}, {1033, 10.0}, {1077, 1.0}, {1230, {}}}},
      {"RTCM 3.2 1074(0.5)", {{3, {}}, {2, {}}, {1074, 0.5}}},
      {"1019(x),99999(1),0(1)", {{1019, {}}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFormatDetails(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quality
