// The broadcast ephemerides a stream has given, by satellite, and the
// satellite positions they give at a time: for each satellite the ephemeris
// whose reference time is nearest, within its system's fit interval, healthy
// or not (the position says which).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "orbit/broadcast.h"

namespace orbit {

class EphemerisStore {
 public:
  // Ephemerides kept per satellite; the one farthest from the newest goes.
  static constexpr size_t kPerSatellite = 6;

  // Keeps `e`; one of the same reference time and issue of data (a repeat,
  // or the same orbit from another message) is replaced.
  void Add(const Ephemeris& e);

  // The ephemeris for `sat` at GPS time `t`; null when none is within its fit interval.
  const Ephemeris* Select(SatId sat, double t) const;

  struct Position {
    Vec3 ecef;
    bool healthy = true;  // the ephemeris used says the satellite is healthy
  };
  // Where `sat` is at `t`. GLONASS goes on from the state it last reached with
  // the same ephemeris when that is nearer than the reference time, so a run
  // of epochs costs one short step each.
  std::optional<Position> PositionOf(SatId sat, double t);

  // Every satellite with an ephemeris, in order.
  const std::vector<SatId>& Satellites() const { return ids_; }
  // Grows with every new ephemeris of `sat` (not with a repeat).
  uint32_t Version(SatId sat) const {
    const int slot = SlotOf(sat);
    return slot < 0 ? 0 : versions_[static_cast<size_t>(slot)];
  }
  bool Empty() const { return sats_.empty(); }

 private:
  struct Sat {
    std::vector<Ephemeris> ephemerides;
    // GLONASS: the last state reached and the tb of the ephemeris it came from.
    std::optional<GloState> state;
    double stateTb = 0;
  };
  std::map<SatId, Sat> sats_;
  std::vector<SatId> ids_;  // the keys of sats_
  std::array<uint32_t, kSlots> versions_{};
};

}  // namespace orbit
