#include "gnss/rtcm_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

uint32_t TowOf(const Time& t) { return static_cast<uint32_t>(Time2GpsT(t) * 1000); }

TEST(TowPlacer, FollowsTheDataAcrossWeeks) {
  struct Step {
    NaviSys sys;
    Time at;  // the instant the data mean; its time of week is what is sent
  };
  struct Case {
    const char* name;
    Time ref;
    std::vector<Step> steps;
  } cases[] = {
      // Longer than half a week: nearest to a fixed reference folds Thursday back.
      {"sunday to friday",
       Time::FromCivil(2024, 3, 3, 12),
       {{NaviSysGPS, Time::FromCivil(2024, 3, 3, 13)},
        {NaviSysGPS, Time::FromCivil(2024, 3, 5, 13)},
        {NaviSysGPS, Time::FromCivil(2024, 3, 7, 13)},
        {NaviSysGPS, Time::FromCivil(2024, 3, 8, 13)}}},
      {"rollover inside the data",
       Time::FromCivil(2018, 7, 14),
       {{NaviSysGPS, Time::FromCivil(2018, 7, 14, 23, 59, 59)},
        {NaviSysGPS, Time::FromCivil(2018, 7, 15, 0, 0, 1)},
        {NaviSysBeiDou, Time::FromCivil(2018, 7, 15, 0, 0, 2)},
        {NaviSysGPS, Time::FromCivil(2018, 7, 18, 0, 0, 1)}}},
      // A system's first time is placed near the others', not near the reference.
      {"late system",
       Time::FromCivil(2024, 3, 3),
       {{NaviSysGPS, Time::FromCivil(2024, 3, 6, 12)},
        {NaviSysGPS, Time::FromCivil(2024, 3, 8, 23)},
        {NaviSysGalileo, Time::FromCivil(2024, 3, 10, 1)}}},
  };
  for (const Case& c : cases) {
    TowPlacer placer;
    for (const Step& s : c.steps) {
      EXPECT_EQ(placer.Place(c.ref, s.sys, TowOf(s.at)), s.at)
          << c.name << ": " << util::DateTimeString2(s.at);
    }
  }
}

TEST(TowPlacer, NearLooksWithoutMoving) {
  TowPlacer placer;
  const Time ref = Time::FromCivil(2024, 3, 6);
  EXPECT_EQ(placer.Near(ref, 1000), Time::FromCivil(2024, 3, 3, 0, 0, 1));
  const Time fri = Time::FromCivil(2024, 3, 8, 12);
  placer.Place(ref, NaviSysGPS, TowOf(fri));
  // Sunday 01:00 is nearer the Friday of the data than the Sunday before it.
  EXPECT_EQ(placer.Near(ref, 3600000), Time::FromCivil(2024, 3, 10, 1));
  EXPECT_EQ(placer.Near(ref, TowOf(fri)), fri);
}

}  // namespace
}  // namespace gnss
