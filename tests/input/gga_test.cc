#include "input/gga.h"

#include <gtest/gtest.h>

#include "support/test_caster.h"

namespace {

using namespace std::chrono;

// 2024-03-03 12:35:19.47 UTC
const system_clock::time_point kGgaAt =
    system_clock::time_point(seconds(1709469319)) + milliseconds(470);

TEST(Gga, SentenceCarriesTimePositionAndAValidChecksum) {
  struct Case {
    input::GgaPosition at;
    const char* fields;  // between the time and the fix quality
  } cases[] = {
      {{48.1173, 11.516666667, 545.4}, "4807.03800,N,01131.00000,E"},
      {{-33.8688, -151.2093, 58}, "3352.12800,S,15112.55800,W"},
      // Minutes that round up to 60 carry into the degrees.
      {{10.9999999999, -0.0000001, 0}, "1100.00000,N,00000.00001,W"},
  };
  for (const Case& c : cases) {
    const std::string s = input::GgaSentence(c.at, kGgaAt);
    EXPECT_EQ(s.rfind(std::string("$GPGGA,123519.47,") + c.fields + ",1,12,1.0,", 0), 0u) << s;
    EXPECT_TRUE(testsupport::NmeaChecksumHolds(s)) << s;
  }
  EXPECT_NE(input::GgaSentence(cases[0].at, kGgaAt).find(",545.400,M,0.000,M,,*"),
            std::string::npos);
}

TEST(Gga, PositionsFromTheCommandLineAndTheCastersTable) {
  const auto p = input::ParseGgaPosition("48.1173,-11.5,545.4");
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->latitude, 48.1173);
  EXPECT_DOUBLE_EQ(p->longitude, -11.5);
  EXPECT_DOUBLE_EQ(p->height, 545.4);
  for (const char* bad : {"", "48.1,11.5", "91,0,0", "0,181,0", "a,b,c", "1,2,3,4", "1,2,3m"}) {
    EXPECT_FALSE(input::ParseGgaPosition(bad)) << bad;
  }
  // Tables give east longitudes from 0 to 360 as often as from -180 to 180.
  EXPECT_DOUBLE_EQ(input::TablePosition("50.09", "351.34")->longitude, 351.34 - 360);
  EXPECT_DOUBLE_EQ(input::TablePosition("50.09", "8.66")->longitude, 8.66);
  EXPECT_FALSE(input::TablePosition("", "8.66"));
  EXPECT_FALSE(input::TablePosition("95", "8.66"));
}

}  // namespace
