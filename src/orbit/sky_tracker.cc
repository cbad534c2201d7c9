#include "orbit/sky_tracker.h"

#include <cmath>

namespace orbit {

void SkyTracker::SetStation(const Vec3& ecef) {
  topo_.emplace(ecef);
  spans_.fill(Span{});
}

std::optional<SkyTracker::Place> SkyTracker::PlaceOf(EphemerisStore& store, SatId sat, double t) {
  const int slot = SlotOf(sat);
  if (!topo_ || slot < 0) return std::nullopt;
  Span& s = spans_[static_cast<size_t>(slot)];
  const uint32_t version = store.Version(sat);
  if (!s.valid || t < s.t0 || t > s.t1 || (s.none && s.version != version)) {
    const auto from = store.PositionOf(sat, t);
    s.valid = true;
    s.none = !from;
    s.version = version;
    if (!from) {
      // Asked again after the span or a new ephemeris: most satellites of a
      // long input have only ephemerides of other times.
      s.t0 = t;
      s.t1 = t + kSpanS;
      return std::nullopt;
    }
    const auto to = store.PositionOf(sat, t + kSpanS);
    s.a = topo_->Enu(from->ecef);
    s.b = to ? topo_->Enu(to->ecef) : s.a;
    s.t0 = t;
    s.t1 = to ? t + kSpanS : t;
    s.healthy = from->healthy;
    s.valid = true;
  }
  if (s.none) return std::nullopt;
  const double f = s.t1 > s.t0 ? (t - s.t0) / (s.t1 - s.t0) : 0;
  Place p;
  p.enu = {s.a.x + (s.b.x - s.a.x) * f, s.a.y + (s.b.y - s.a.y) * f, s.a.z + (s.b.z - s.a.z) * f};
  p.sinEl = p.enu.z / std::sqrt(p.enu.x * p.enu.x + p.enu.y * p.enu.y + p.enu.z * p.enu.z);
  p.healthy = s.healthy;
  return p;
}

}  // namespace orbit
