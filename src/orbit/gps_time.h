// The orbit layer's clock: GPS seconds since 1980-01-06 00:00:00 as a double
// (a tenth of a microsecond of resolution for centuries), the conversions from
// the analyzer's instants (GPS time on the UTC calendar) and GPS − UTC.
#pragma once

#include <cstdint>

#include "util/time.h"

namespace orbit {

constexpr int64_t kUnixAtGpsEpoch = 315964800;  // 1980-01-06 00:00:00
constexpr double kWeekS = 604800.0;
constexpr double kDayS = 86400.0;

// An analyzer instant (GPS time written on the UTC calendar) in GPS seconds.
inline double GpsSeconds(const util::Time& t) {
  return static_cast<double>(t.sec - kUnixAtGpsEpoch) + static_cast<double>(t.nsec) * 1e-9;
}

// GPS − UTC in whole seconds at GPS time `gps`: the leap seconds inserted since
// 1980 (13 before 2006, 18 from 2017 on).
int LeapSeconds(double gps);

// The instant nearest to `near` whose time within a period of `period`
// seconds, counted from `origin`, is `within`: a time of week or of day sent
// without its week or day, placed by the data it came with.
double Nearest(double within, double period, double origin, double near);

}  // namespace orbit
