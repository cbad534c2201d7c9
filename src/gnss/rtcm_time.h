// Placing GNSS times of week on the calendar. No leap seconds are applied: a GPS
// time of week is put on the UTC calendar unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "gnss/navi_sys.h"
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

// Places the times of week of a stream on the calendar so that they follow the
// data: the first nearest to the reference, each later one nearest to the last
// one placed of its system (a system's first, nearest to the last one placed of
// any). A capture longer than half a week, or one across a week rollover, so
// moves on from week to week instead of folding back.
class TowPlacer {
 public:
  // `ref` counts only until the first time is placed; a zero `ref` means the
  // clock at that moment.
  util::Time Place(util::Time ref, NaviSys sys, uint32_t tow);
  // Where `tow` falls near the last time placed (near `ref` before the first),
  // without moving anything.
  util::Time Near(util::Time ref, uint32_t tow) const;
  bool Any() const { return any_; }

 private:
  static constexpr size_t kSystems = 16;
  std::array<util::Time, kSystems> last_{};
  std::array<bool, kSystems> seen_{};
  util::Time lastAny_;
  uint32_t lastAnyTow_ = 0;
  bool any_ = false;
};

}  // namespace gnss
