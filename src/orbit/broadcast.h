// Broadcast ephemerides made ready for computing positions: the rtcm layer's
// records with their reference times placed as absolute GPS seconds (by the
// time of the data they came with), the satellite's health read from the
// system's own flags, and the satellite's position at a GPS time by each
// system's interface document.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "rtcm/message.h"

namespace orbit {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// A satellite: system letter as in observation files ('G' GPS, 'R' GLONASS,
// 'E' Galileo, 'J' QZSS, 'C' BeiDou, 'I' NavIC) and its number in that system
// (QZSS: 1 for PRN 193).
struct SatId {
  char sys = 0;
  uint8_t prn = 0;
  friend bool operator==(SatId a, SatId b) { return a.sys == b.sys && a.prn == b.prn; }
  friend bool operator<(SatId a, SatId b) {
    return a.sys < b.sys || (a.sys == b.sys && a.prn < b.prn);
  }
};

// A satellite's place in tables of every system's 64 numbers (G, R, E, J, C,
// I), 0 .. kSlots-1; -1 for another system or a number beyond 63.
constexpr int kSlots = 6 * 64;
constexpr int SlotOf(SatId sat) {
  if (sat.prn > 63) return -1;
  switch (sat.sys) {
    case 'G':
      return sat.prn;
    case 'R':
      return 64 + sat.prn;
    case 'E':
      return 128 + sat.prn;
    case 'J':
      return 192 + sat.prn;
    case 'C':
      return 256 + sat.prn;
    case 'I':
      return 320 + sat.prn;
    default:
      return -1;
  }
}

// GPS, Galileo, QZSS, BeiDou and NavIC.
struct KeplerEphemeris {
  SatId sat;
  rtcm::KeplerOrbit orbit;  // toe and toc in the system's own seconds of week
  double toe = 0;           // reference time of the orbit, GPS seconds
  int64_t iod = 0;
  bool beidouGeo = false;  // a BeiDou GEO: the orbit is given in a frame inclined 5°
};

// GLONASS: the satellite's state at tb in PZ-90, metres and seconds.
struct GloEphemeris {
  SatId sat;
  double tb = 0;  // GPS seconds
  Vec3 pos, vel, acc;
};

struct Ephemeris {
  std::variant<KeplerEphemeris, GloEphemeris> orbit;
  bool healthy = true;
  // The time on either side of the reference time in which the system's
  // ephemeris is meant to be used, s.
  double halfFit = 7200;

  SatId Sat() const;
  double Reference() const;  // toe or tb, GPS seconds
};

// The ephemeris of `r` (an ephemeris record of any system), its times placed
// nearest to `dataGps`, the GPS time of the data it came with; none for
// another record, a satellite number outside 1..63 or an orbit that cannot be
// (no semi-major axis, an eccentricity of one or more).
std::optional<Ephemeris> EphemerisOf(const rtcm::Record& r, double dataGps);

// The satellite's ECEF position (WGS-84; GLONASS's PZ-90 taken as the same) at
// GPS time `t`, metres. No clock, no light time: where the satellite is at `t`.
Vec3 KeplerPosition(const KeplerEphemeris& e, double t);

// GLONASS: the state integrated from `from` (position and velocity at time
// `t0`, GPS seconds) to `t` with fourth-order Runge–Kutta steps of at most
// `maxStep` seconds, under the Earth's field with J2 and the ephemeris's
// luni-solar accelerations.
struct GloState {
  double t = 0;
  Vec3 pos, vel;
};
GloState GloIntegrate(const GloEphemeris& e, const GloState& from, double t, double maxStep = 60);
// The state at tb, where an integration starts.
inline GloState GloStart(const GloEphemeris& e) { return GloState{e.tb, e.pos, e.vel}; }

}  // namespace orbit
