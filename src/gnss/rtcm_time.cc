#include "gnss/rtcm_time.h"

#include <cmath>

namespace gnss {

double Time2GpsT(const util::Time& t) {
  const double x =
      static_cast<double>(t.sec - GpsEpoch.sec) + static_cast<double>(t.nsec - GpsEpoch.nsec) / 1e9;
  return x - std::trunc(x / 604800.0) * 604800.0;
}

util::Time TOW2Time(const util::Time& ref_in, uint32_t tow) {
  const util::Time ref = ref_in.IsZero() ? util::Time::Now() : ref_in;
  const double sow = Time2GpsT(ref);
  const util::CivilTime c = ref.Civil();
  const util::Time week_start = util::Time::FromCivil(c.year, c.month, c.day - c.weekday);
  const double ms = static_cast<double>(tow);
  int64_t off = tow;
  if (sow * 1000 - static_cast<double>(kHalfWeekMs) > ms) {
    off += kWeekMs;
  } else if (ms > sow * 1000 + static_cast<double>(kHalfWeekMs)) {
    off -= kWeekMs;
  }
  return week_start.AddMillis(off);
}

}  // namespace gnss
