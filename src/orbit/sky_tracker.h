// Where the satellites stand in a station's sky over a run of epochs, at a
// fraction of the cost of positioning each at every epoch: a satellite's
// vector from the station is computed from its ephemeris at the start and the
// end of spans of kSpanS seconds and taken on a straight line in between. A
// GNSS orbit bends from that chord by r·ω²·T²/8 (60 m for GPS over 30 s),
// under 0.0002° seen from the ground.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orbit/ephemeris_store.h"
#include "orbit/topocentric.h"

namespace orbit {

class SkyTracker {
 public:
  static constexpr double kSpanS = 30;

  // A satellite in the sky at one time.
  struct Place {
    Vec3 enu;             // from the station, east, north, up, m
    double sinEl = 0;     // sine of the elevation: orders like the elevation
    bool healthy = true;  // the ephemeris does not mark the satellite unhealthy
    AzEl Angles() const { return AnglesOf(enu); }
  };

  // A new station position: what was computed from the old one is dropped.
  void SetStation(const Vec3& ecef);
  bool HasStation() const { return topo_.has_value(); }
  const Vec3* Station() const { return topo_ ? &topo_->Station() : nullptr; }

  // `sat` at GPS time `t`; none without a station or an ephemeris for `t`. An
  // ephemeris that comes during a span is used from the next one; a satellite
  // without one is looked up again after kSpanS or a new ephemeris of it.
  std::optional<Place> PlaceOf(EphemerisStore& store, SatId sat, double t);

 private:
  struct Span {
    bool valid = false;
    bool none = false;     // no ephemeris at t0
    uint32_t version = 0;  // the store's for the satellite then
    bool healthy = true;
    double t0 = 0, t1 = 0;
    Vec3 a, b;  // enu at t0 and t1
  };
  std::optional<Topocentric> topo_;
  std::array<Span, kSlots> spans_{};
};

}  // namespace orbit
