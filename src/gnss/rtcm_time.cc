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

util::Time TowPlacer::Near(util::Time ref, uint32_t tow) const {
  return TOW2Time(any_ ? lastAny_ : ref, tow);
}

util::Time TowPlacer::Place(util::Time ref, NaviSys sys, uint32_t tow) {
  const size_t i = static_cast<size_t>(sys) < kSystems ? static_cast<size_t>(sys) : 0;
  // The messages of an epoch share their time of week: the calendar work is
  // done once per epoch.
  if (any_ && tow == lastAnyTow_) {
    last_[i] = lastAny_;
    seen_[i] = true;
    return lastAny_;
  }
  const util::Time base = seen_[i] ? last_[i] : any_ ? lastAny_ : ref;
  const util::Time t = TOW2Time(base, tow);
  last_[i] = t;
  seen_[i] = true;
  lastAny_ = t;
  lastAnyTow_ = tow;
  any_ = true;
  return t;
}

}  // namespace gnss
