/*
 * Keeps up to kPerSatellite broadcast ephemerides per satellite and answers position queries from
 * them. Add replaces an entry with the same reference time and issue of data, bumps the
 * satellite's version only for a new one, and trims the entry farthest from the newest. Select
 * picks the nearest reference within its halfFit. PositionOf evaluates Kepler orbits directly and
 * caches a GLONASS integration state per satellite so later calls can continue from it.
 */
#include "orbit/ephemeris_store.h"

#include <algorithm>
#include <cmath>

namespace orbit {

namespace {

// GLONASS ephemerides get an issue of data of 0 here, so for GLONASS two entries are the same
// broadcast exactly when their tb matches.
int64_t IodOf(const Ephemeris& e) {
  if (const auto* k = std::get_if<KeplerEphemeris>(&e.orbit)) return k->iod;
  return 0;
}

bool SameBroadcast(const Ephemeris& a, const Ephemeris& b) {
  return a.Reference() == b.Reference() && IodOf(a) == IodOf(b);
}

}  // namespace

void EphemerisStore::Add(const Ephemeris& e) {
  const SatId id = e.Sat();
  // upper_bound keeps ids_ sorted, and the contains check keeps it free of duplicates.
  if (!sats_.contains(id)) ids_.insert(std::upper_bound(ids_.begin(), ids_.end(), id), id);
  Sat& s = sats_[id];
  auto same = std::find_if(s.ephemerides.begin(), s.ephemerides.end(),
                           [&e](const Ephemeris& k) { return SameBroadcast(k, e); });
  if (same != s.ephemerides.end()) {
    *same = e;
    // A replacement can change a GLONASS state at the same tb, which a cached state checked only
    // by stateTb would not notice.
    s.state.reset();
    return;
  }
  s.ephemerides.push_back(e);
  if (const int slot = SlotOf(id); slot >= 0) ++versions_[static_cast<size_t>(slot)];
  // Example: when a seventh entry arrives, the one whose reference lies farthest from it is
  // erased. The new entry is at distance 0 and last, so it is never the one chosen. Erasing moves
  // elements, so pointers from Select do not survive an Add.
  if (s.ephemerides.size() > kPerSatellite) {
    const double newest = e.Reference();
    auto farthest = std::max_element(s.ephemerides.begin(), s.ephemerides.end(),
                                     [newest](const Ephemeris& a, const Ephemeris& b) {
                                       return std::fabs(a.Reference() - newest) <
                                              std::fabs(b.Reference() - newest);
                                     });
    s.ephemerides.erase(farthest);
  }
}

const Ephemeris* EphemerisStore::Select(SatId sat, double t) const {
  auto it = sats_.find(sat);
  if (it == sats_.end()) return nullptr;
  const Ephemeris* best = nullptr;
  double bestOff = 0;
  for (const Ephemeris& e : it->second.ephemerides) {
    const double off = std::fabs(t - e.Reference());
    // An entry counts only within its own halfFit. On equal offsets the earlier entry stays, since
    // only a strictly smaller offset replaces best.
    if (off <= e.halfFit && (!best || off < bestOff)) {
      best = &e;
      bestOff = off;
    }
  }
  return best;
}

std::optional<EphemerisStore::Position> EphemerisStore::PositionOf(SatId sat, double t) {
  const Ephemeris* e = Select(sat, t);
  if (!e) return std::nullopt;
  if (const auto* k = std::get_if<KeplerEphemeris>(&e->orbit)) {
    return Position{KeplerPosition(*k, t), e->healthy};
  }
  const GloEphemeris& g = std::get<GloEphemeris>(e->orbit);
  // Select has already found this satellite, so the lookup does not insert a new entry.
  Sat& s = sats_[sat];
  // Example: with tb = 0, a cached state at 900 s and t = 930, 30 < 930, so one 30 s step
  // continues from the cache. A t of -100 restarts from tb, since 1000 > 100, and a different tb
  // always restarts.
  const bool goOn = s.state && s.stateTb == g.tb && std::fabs(t - s.state->t) < std::fabs(t - g.tb);
  s.state = GloIntegrate(g, goOn ? *s.state : GloStart(g), t);
  s.stateTb = g.tb;
  return Position{s.state->pos, e->healthy};
}

}  // namespace orbit
