#include "quality/position_section.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gis/geodetic.h"
#include "gnss/station.h"
#include "observe/json_out.h"
#include "rtcm/message.h"
#include "util/sprintf.h"

namespace quality {

namespace {

constexpr double kEarthRadiusM = 6371008.8;  // mean radius: caster tables give degrees to ~1 km

int64_t MsOf(const util::Time& t) { return t.sec * 1000 + t.nsec / 1000000; }

std::string TimeOf(int64_t ms) {
  const util::CivilTime c = util::Time::FromUnix(ms / 1000).Civil();
  return util::Sprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                       c.second);
}

double Haversine(double lat1, double lon1, double lat2, double lon2) {
  const double d2r = std::numbers::pi / 180.0;
  const double dlat = (lat2 - lat1) * d2r, dlon = (lon2 - lon1) * d2r;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * d2r) * std::cos(lat2 * d2r) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace

void PositionSection::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame || e.frame == nullptr) return;
  const gnss::FrameInfo& f = *e.frame;
  if (f.decodeFailed) return;
  const int64_t ms = MsOf(f.time);
  if (f.station != nullptr) {
    note({1005, {f.station->StaID, 0}}, f.station->X, f.station->Y, f.station->Z, ms);
  } else if (f.decoded != nullptr) {
    if (const auto* p = std::get_if<rtcm::PhysicalStation>(&f.decoded->record)) {
      note({1032, {p->station, p->physical_station}}, p->x, p->y, p->z, ms);
    }
  }
}

void PositionSection::note(const Key& k, double x, double y, double z, int64_t ms) {
  Track& t = tracks_[k];
  if (t.count > 0) {
    const double d =
        std::sqrt((x - t.x) * (x - t.x) + (y - t.y) * (y - t.y) + (z - t.z) * (z - t.z));
    if (d > kChangeM) {
      ++t.changes;
      t.largest = std::max(t.largest, d);
      if (t.kept.size() < kChangesKept) t.kept.push_back({ms, d});
    }
  }
  ++t.count;
  t.x = x;
  t.y = y;
  t.z = z;
}

std::optional<double> PositionSection::offset(const Track& t) const {
  if (!ref_) return std::nullopt;
  const gis::GeoPos g = gis::Ecef2Pos(t.x, t.y, t.z);
  return Haversine(ref_->first, ref_->second, gis::R2D(g.lat), gis::R2D(g.lon));
}

std::vector<std::string> PositionSection::Lines() const {
  std::vector<std::string> out;
  if (tracks_.empty()) return out;
  out.push_back("position (changes above 1 cm):");
  for (const auto& [k, t] : tracks_) {
    std::string line =
        k.first == 1005
            ? util::Sprintf("  station %d (1005/1006): %d messages, ", k.second.first, t.count)
            : util::Sprintf("  station %d physical %d (1032): %d messages, ", k.second.first,
                            k.second.second, t.count);
    if (t.changes == 0) {
      line += "no change";
    } else {
      line += util::Sprintf("%d change%s, the largest %.3f m:", t.changes,
                            t.changes == 1 ? "" : "s", t.largest);
      for (const Change& c : t.kept) line += util::Sprintf(" %s %.3f m;", TimeOf(c.ms), c.size);
      if (t.changes > t.kept.size()) line += util::Sprintf(" %d more", t.changes - t.kept.size());
    }
    if (const auto d = offset(t)) line += util::Sprintf("; %.0f m from the caster table's", *d);
    out.push_back(std::move(line));
  }
  return out;
}

void PositionSection::Json(observe::JsonOut& out) const {
  out.Room(32);
  out.Key("positions");
  out.Char('[');
  bool first = true;
  for (const auto& [k, t] : tracks_) {
    out.Room(256 + 64 * t.kept.size());
    if (!first) out.Char(',');
    first = false;
    out.Raw("{\"msg\":");
    out.U64(k.first);
    out.Key("station");
    out.U64(k.second.first);
    if (k.first == 1032) {
      out.Key("physical_station");
      out.U64(k.second.second);
    }
    out.Key("messages");
    out.U64(t.count);
    out.Key("changes");
    out.U64(t.changes);
    out.Key("largest_change_m");
    out.Fixed(t.largest, 4);
    out.Key("kept");
    out.Char('[');
    for (size_t i = 0; i < t.kept.size(); ++i) {
      if (i > 0) out.Char(',');
      out.Raw("{\"time\":\"");
      out.Short(TimeOf(t.kept[i].ms));
      out.Raw("\",\"size_m\":");
      out.Fixed(t.kept[i].size, 4);
      out.Char('}');
    }
    out.Char(']');
    out.Key("table_distance_m");
    if (const auto d = offset(t)) {
      out.Fixed(*d, 1);
    } else {
      out.Null();
    }
    out.Char('}');
  }
  out.Char(']');
}

void PositionSection::Figures(std::vector<observe::Figure>& out) const {
  if (tracks_.empty()) return;
  uint64_t changes = 0;
  std::optional<double> off;
  for (const auto& [k, t] : tracks_) {
    changes += t.changes;
    if (const auto d = offset(t)) off = std::max(off.value_or(0.0), *d);
  }
  out.push_back({"position-changes", static_cast<double>(changes)});
  if (off) out.push_back({"position-offset", *off});
}

}  // namespace quality
