#include "gnss/rtcm_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gnss {
namespace {

using util::Time;

TEST(GpsTime, EpochAndSecondsOfWeek) {
  EXPECT_EQ(GpsEpoch, Time::FromCivil(1980, 1, 6));
  EXPECT_EQ(GpsEpoch.Civil().weekday, 0);
  EXPECT_DOUBLE_EQ(Time2GpsT(Time::FromCivil(1980, 1, 13, 0, 0, 0, 500000000)), 0.5);
  EXPECT_DOUBLE_EQ(Time2GpsT(Time::FromCivil(2022, 12, 13, 1, 9, 0)), 2 * 86400 + 3600 + 540);
  EXPECT_DOUBLE_EQ(Time2GpsT(Time::FromCivil(2024, 3, 2, 23, 59, 59)), 604799);
}

TEST(TOW2Time, WeekChoice) {
  const Time sun = Time::FromCivil(2024, 3, 3);  // a Sunday
  const Time wed = Time::FromCivil(2024, 3, 6, 12);
  const Time sat = Time::FromCivil(2024, 3, 9, 23);
  struct Case {
    Time ref;
    uint32_t tow;
    Time want;
  } cases[] = {
      {sun, 0, sun},
      {wed, 0, sun},
      {wed, 604799999, Time::FromCivil(2024, 3, 9, 23, 59, 59, 999000000)},
      {sat, 1000, Time::FromCivil(2024, 3, 10, 0, 0, 1)},
      {Time::FromCivil(2024, 3, 3, 1), 604000000, Time::FromCivil(2024, 3, 2, 23, 46, 40)},
      // Exactly half a week away stays in ref's week.
      {sun, 302400000, Time::FromCivil(2024, 3, 6, 12)},
      {Time::FromCivil(2024, 3, 9, 23, 59, 59), 302399000, Time::FromCivil(2024, 3, 6, 11, 59, 59)},
      {Time::FromCivil(2022, 12, 13, 1, 9, 0), 176962000, Time::FromCivil(2022, 12, 13, 1, 9, 22)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TOW2Time(c.ref, c.tow), c.want) << util::DateTimeString2(c.ref) << " " << c.tow;
  }
}

TEST(TOW2Time, ZeroRefMeansNow) {
  const Time now = Time::Now();
  const Time t = TOW2Time(Time::Zero(), static_cast<uint32_t>(Time2GpsT(now) * 1000));
  EXPECT_LT(std::abs(t.SecondsSince(now)), 60.0);
}

}  // namespace
}  // namespace gnss
