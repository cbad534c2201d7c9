#include "rtcm/time_hint.h"

#include <gtest/gtest.h>

namespace rtcm {
namespace {

using util::Time;

// GPS week 2304 begins on Sunday 2024-03-03 (MJD 60372).
TEST(TimeHint, WeeksOfEachKindOfMessage) {
  const Time now = Time::FromCivil(2026, 12, 16);
  auto decoded = [](Record r) {
    Decoded d;
    d.record = std::move(r);
    return d;
  };
  SystemParameters p;
  p.mjd = 60378;  // Saturday 2024-03-09
  p.seconds_of_day = 86390;
  p.leap_seconds = 18;
  GpsEphemeris gps;
  gps.msg = 1019;
  gps.week = 2304 % 1024;
  gps.toe = 7200;
  GpsEphemeris old = gps;
  old.week = 1936 % 1024;  // 2017: a week 1024 later would still be nearer the clock
  GalEphemeris gal;
  gal.msg = 1046;
  gal.week = 2304 - 1024;
  BdsEphemeris bds;
  bds.week = 2304 - 1356;
  GpsEphemeris qzss = gps;
  qzss.msg = 1044;
  struct Case {
    const char* name;
    Decoded d;
    int64_t week;  // -1: no hint
    Time time;
  } cases[] = {
      // GPS time on the UTC calendar: 18 s past midnight, in the next week.
      {"1013", decoded(p), 2305, Time::FromCivil(2024, 3, 10, 0, 0, 8)},
      {"1019", decoded(gps), 2304, Time::FromCivil(2024, 3, 3, 2)},
      {"1019 of 2017", decoded(old), 1936, Time::FromCivil(2017, 2, 12, 2)},
      {"1046", decoded(gal), 2304, Time::FromCivil(2024, 3, 3)},
      {"1042", decoded(bds), 2304, Time::FromCivil(2024, 3, 3, 0, 0, 14)},
      {"1044 has no week of its own", decoded(qzss), -1, Time()},
  };
  for (Case& c : cases) {
    const std::optional<TimeHint> h = TimeHintOf(c.d, now);
    if (c.week < 0) {
      EXPECT_FALSE(h) << c.name;
      continue;
    }
    ASSERT_TRUE(h) << c.name;
    EXPECT_EQ(h->week, c.week) << c.name;
    EXPECT_EQ(h->time, c.time) << c.name << ": " << util::DateTimeString2(h->time);
  }
  Decoded failed = decoded(p);
  failed.failure = DecodeFailure{};
  EXPECT_FALSE(TimeHintOf(failed, now)) << "a message cut short dates nothing";
}

}  // namespace
}  // namespace rtcm
