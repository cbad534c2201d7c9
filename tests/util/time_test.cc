#include "util/time.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(Time, ZeroAndCivilRoundTrip) {
  EXPECT_TRUE(Time::Zero().IsZero());
  const CivilTime z = Time::Zero().Civil();
  EXPECT_EQ(z.year, 1);
  EXPECT_EQ(z.month, 1);
  EXPECT_EQ(z.day, 1);
  EXPECT_TRUE(Time::FromCivil(1, 1, 1).IsZero());
  const Time t = Time::FromCivil(2024, 2, 29, 23, 59, 59, 999000000);
  const CivilTime c = t.Civil();
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  EXPECT_EQ(c.second, 59);
  EXPECT_EQ(c.nsec, 999000000);
  EXPECT_EQ(c.weekday, 4);  // a Thursday
  EXPECT_EQ(Time::FromCivil(1980, 1, 6).Civil().weekday, 0);
  EXPECT_EQ(t.AddMillis(1), Time::FromCivil(2024, 3, 1));
  EXPECT_EQ(Time::FromCivil(2024, 3, 1).AddMillis(-1500),
            Time::FromCivil(2024, 2, 29, 23, 59, 58, 500000000));
}

TEST(DateTimeString2, FormatsUtcAndEmptyForZero) {
  EXPECT_EQ(DateTimeString2(Time::Zero()), "");
  EXPECT_EQ(DateTimeString2(Time::FromCivil(2024, 3, 3, 0, 0, 1, 900000000)),
            "2024-03-03 00:00:01");
}

TEST(SecondBetween, IsUnsigned) {
  const Time a = Time::FromCivil(2024, 1, 1);
  EXPECT_DOUBLE_EQ(SecondBetween(a, a.AddMillis(240010)), 240.01);
  EXPECT_DOUBLE_EQ(SecondBetween(a.AddMillis(300000), a), 300.0);
}

TEST(TryStrToTime, Forms) {
  const Time def = Time::FromCivil(1999, 9, 9);
  const Time noon = Time::FromCivil(2024, 3, 1, 12, 0, 0);
  const Time midnight = Time::FromCivil(2024, 3, 1);
  struct C {
    const char* text;
    Time want;
  } cases[] = {
      {"2024-03-01 12:00:00", noon},
      {"2024-03-01 12:00:00.5", noon.AddMillis(500)},
      {"2024-03-01 12:00:00,25", noon.AddMillis(250)},
      {"2024-03-01 9:05:07", Time::FromCivil(2024, 3, 1, 9, 5, 7)},
      {"2024/03/01 12:00:00", noon},
      {"2024/03/01 12:00:00.125", noon.AddMillis(125)},
      {"2024-03-01/12:00:00", noon},
      {"2024-03-01T12:00:00Z", noon},
      {"2024-03-01T12:00:00.5Z", noon.AddMillis(500)},
      {"20240301120000", noon},
      {"2024/03/01", midnight},
      {"2024-03-01", midnight},
      {"20240301", midnight},
      {"0001-01-01 00:00:00", Time::Zero()},
      // Minutes without seconds.
      {"2024-03-01 12:00", noon},
      {"2024/03/01 9:30", Time::FromCivil(2024, 3, 1, 9, 30, 0)},
      {"2024-03-01/12:00", noon},
      // Not accepted: counts as not given.
      {"", def},
      {"2024-03-01 12:00:00 UTC", def},
      {"2024-3-1", def},
      {"2024-02-30", def},
      {"2024-03-01 24:00:00", def},
      {"2024-03-01 12:00:00.", def},
      {"2024-03-01 12:00.5", def},
      {"2024-03-01 12:0", def},
      {"yesterday", def},
  };
  for (const C& c : cases) {
    EXPECT_EQ(TryStrToTime(c.text, def), c.want) << c.text;
  }
  bool matched = true;
  TryStrToTime("nope", def, &matched);
  EXPECT_FALSE(matched);
  TryStrToTime("20240301", def, &matched);
  EXPECT_TRUE(matched);
}

}  // namespace
}  // namespace util
