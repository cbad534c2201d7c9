#include "orbit/sky_tracker.h"

#include <cmath>
#include <cstring>

namespace orbit {

int SkyTracker::Slot(SatId sat) {
  static constexpr char kSystems[] = "GREJCI";
  const char* at = std::strchr(kSystems, sat.sys);
  if (!at || sat.sys == 0 || sat.prn > 63) return -1;
  return static_cast<int>(at - kSystems) * 64 + sat.prn;
}

void SkyTracker::SetStation(const Vec3& ecef) {
  topo_.emplace(ecef);
  spans_.fill(Span{});
}

std::optional<SkyTracker::Place> SkyTracker::PlaceOf(EphemerisStore& store, SatId sat, double t) {
  const int slot = Slot(sat);
  if (!topo_ || slot < 0) return std::nullopt;
  Span& s = spans_[static_cast<size_t>(slot)];
  if (!s.valid || t < s.t0 || t > s.t1) {
    const auto from = store.PositionOf(sat, t);
    if (!from) {
      s.valid = false;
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
  const double f = s.t1 > s.t0 ? (t - s.t0) / (s.t1 - s.t0) : 0;
  Place p;
  p.enu = {s.a.x + (s.b.x - s.a.x) * f, s.a.y + (s.b.y - s.a.y) * f, s.a.z + (s.b.z - s.a.z) * f};
  p.sinEl = p.enu.z / std::sqrt(p.enu.x * p.enu.x + p.enu.y * p.enu.y + p.enu.z * p.enu.z);
  p.healthy = s.healthy;
  return p;
}

}  // namespace orbit
