// Placing GNSS times of week on the calendar. No leap seconds are applied: a GPS
// time of week is put on the UTC calendar unchanged.
#pragma once

#include <cstdint>

#include "util/time.h"

namespace gnss {

// 1980-01-06 00:00:00 UTC, a Sunday.
inline constexpr util::Time GpsEpoch{315964800, 0};

constexpr int64_t kWeekMs = 604800000;
constexpr int64_t kHalfWeekMs = 302400000;

// Seconds into the GPS week of `t`.
double Time2GpsT(const util::Time& t);

// The instant (UTC) of time of week `tow` (ms) in the week nearest to `ref`;
// a zero `ref` means now. The result lies within half a week of ref.
util::Time TOW2Time(const util::Time& ref, uint32_t tow);

}  // namespace gnss
