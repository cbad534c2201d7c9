#include "gnss/leap_seconds.h"

#include <cstdint>

namespace gnss {

namespace {

struct Step {
  int year, month;  // the first day of this month, 00:00:00 UTC
  int gpsMinusUtc;  // from then on
};

// Each leap second was inserted at the end of the day before.
constexpr Step kSteps[] = {
    {1981, 7, 1},  {1982, 7, 2},  {1983, 7, 3},  {1985, 7, 4},  {1988, 1, 5},  {1990, 1, 6},
    {1991, 1, 7},  {1992, 7, 8},  {1993, 7, 9},  {1994, 7, 10}, {1996, 1, 11}, {1997, 7, 12},
    {1999, 1, 13}, {2006, 1, 14}, {2009, 1, 15}, {2012, 7, 16}, {2015, 7, 17}, {2017, 1, 18},
};

}  // namespace

int GpsMinusUtc(const util::Time& gps) {
  int value = 0;
  for (const Step& s : kSteps) {
    // The step's UTC midnight in GPS time, the new count included.
    const util::Time at = util::Time::FromCivil(s.year, s.month, 1).AddSeconds(s.gpsMinusUtc);
    if (gps < at) break;
    value = s.gpsMinusUtc;
  }
  return value;
}

util::Time GlonassEpochOnItsDate(const util::Time& placedWith18) {
  return placedWith18.AddSeconds(GpsMinusUtc(placedWith18) - 18);
}

}  // namespace gnss
