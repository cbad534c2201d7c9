#include "rtcm/time_hint.h"

#include <variant>

namespace rtcm {

namespace {

constexpr int64_t kWeekS = 604800;
constexpr int64_t kGpsEpochS = 315964800;  // 1980-01-06, Unix seconds
constexpr int64_t kMjdUnixEpoch = 40587;   // 1970-01-01
constexpr int64_t kGalWeekOffset = 1024;   // Galileo week 0 is GPS week 1024
constexpr int64_t kBdsWeekOffset = 1356;   // BeiDou week 0 is GPS week 1356
constexpr int64_t kBdsBehindGpsS = 14;

int64_t GpsWeekOf(int64_t unixS) {
  const int64_t s = unixS - kGpsEpochS;
  return s >= 0 ? s / kWeekS : -((-s + kWeekS - 1) / kWeekS);
}

// The latest GPS week not after `nowWeek` that is `offset + week` modulo `modulus`.
int64_t Unfold(int64_t week, int64_t modulus, int64_t offset, int64_t nowWeek) {
  int64_t w = offset + week;
  if (w > nowWeek) return w;  // a week beyond the clock: taken as sent
  w += (nowWeek - w) / modulus * modulus;
  return w;
}

TimeHint Hint(uint16_t msg, int64_t gpsWeek, double secondsOfWeek) {
  TimeHint h;
  h.msg = msg;
  h.week = gpsWeek;
  h.time = util::Time{kGpsEpochS + gpsWeek * kWeekS + static_cast<int64_t>(secondsOfWeek), 0};
  return h;
}

}  // namespace

std::optional<TimeHint> TimeHintOf(const Decoded& d, util::Time now) {
  if (d.failure) return std::nullopt;
  const int64_t nowWeek = GpsWeekOf(now.sec);
  if (const auto* p = std::get_if<SystemParameters>(&d.record)) {
    if (p->mjd == 0) return std::nullopt;
    TimeHint h;
    h.msg = 1013;
    // GPS time on the UTC calendar, as the report puts times of week.
    h.time = util::Time{(static_cast<int64_t>(p->mjd) - kMjdUnixEpoch) * 86400 + p->seconds_of_day +
                            p->leap_seconds,
                        0};
    h.week = GpsWeekOf(h.time.sec);
    return h;
  }
  if (const auto* e = std::get_if<GpsEphemeris>(&d.record); e && e->msg == 1019) {
    return Hint(1019, Unfold(e->week, 1024, 0, nowWeek), e->toe);
  }
  if (const auto* e = std::get_if<GalEphemeris>(&d.record)) {
    return Hint(e->msg, Unfold(e->week, 4096, kGalWeekOffset, nowWeek), e->toe);
  }
  if (const auto* e = std::get_if<BdsEphemeris>(&d.record)) {
    const int64_t week = Unfold(e->week, 8192, kBdsWeekOffset, nowWeek);
    return Hint(1042, week, e->toe + kBdsBehindGpsS);
  }
  return std::nullopt;
}

}  // namespace rtcm
