#include "observe/sky_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <variant>

#include "gnss/station.h"
#include "observe/json_out.h"
#include "orbit/gps_time.h"
#include "rtcm/message.h"
#include "rtcm/msm_signals.h"

namespace observe {

namespace {

constexpr char kLetters[] = "GREJCI";
constexpr const char* kNames[] = {"GPS", "GLO", "GAL", "QZS", "BDS", "IRN"};
constexpr rtcm::MsmSystem kMsmSystems[] = {rtcm::MsmSystem::kGps,     rtcm::MsmSystem::kGlonass,
                                           rtcm::MsmSystem::kGalileo, rtcm::MsmSystem::kQzss,
                                           rtcm::MsmSystem::kBeiDou,  rtcm::MsmSystem::kNavic};
// An epoch further than this from the one before counts no time above the mask.
constexpr double kLongestEpochS = 60;
constexpr double kPi = 3.14159265358979323846;

int IndexOf(char letter) {
  for (int i = 0; kLetters[i]; ++i) {
    if (kLetters[i] == letter) return i;
  }
  return -1;
}

int IndexOf(rtcm::MsmSystem s) {
  for (int i = 0; i < 6; ++i) {
    if (kMsmSystems[i] == s) return i;
  }
  return -1;
}

std::string SatText(orbit::SatId s) {
  char b[8];
  std::snprintf(b, sizeof b, "%c%02d", s.sys, s.prn);
  return b;
}

std::string Format(const char* fmt, auto... args) {
  std::string s(160, '\0');
  const int n = std::snprintf(s.data(), s.size(), fmt, args...);
  if (n >= static_cast<int>(s.size())) {
    s.resize(static_cast<size_t>(n) + 1);
    std::snprintf(s.data(), s.size(), fmt, args...);
  }
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

orbit::SatId SatOfSlot(size_t slot) {
  return {kLetters[slot / 64], static_cast<uint8_t>(slot % 64)};
}

double Degrees(double sinEl) { return std::asin(std::clamp(sinEl, -1.0, 1.0)) * 180 / kPi; }

}  // namespace

SkySection::SkySection(double maskDeg) : mask_(maskDeg), sinMask_(std::sin(maskDeg * kPi / 180)) {
  for (int b = 0; b < kBins; ++b) {
    sinBins_[b] = b + 1 < kBins ? std::sin((b + 1) * 10 * kPi / 180) : 2;
  }
}

void SkySection::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame || !e.frame) return;
  const gnss::FrameInfo& f = *e.frame;
  if (f.station) setStation({f.station->X, f.station->Y, f.station->Z}, true);
  if (!f.decoded) return;
  const rtcm::Record& r = f.decoded->record;
  if (const auto* m = std::get_if<rtcm::MsmObservations>(&r)) {
    if (!f.timeOutOfRange) observations(*m, f.time);
  } else if (const auto* p = std::get_if<rtcm::PhysicalStation>(&r)) {
    setStation({p->x, p->y, p->z}, false);
  } else if (auto eph = orbit::EphemerisOf(r, orbit::GpsSeconds(f.time))) {
    store_.Add(*eph);
    anyEphemeris_ = true;
  }
}

void SkySection::setStation(const orbit::Vec3& ecef, bool fromArp) {
  if (!orbit::PlausibleStation(ecef) || (stationFromArp_ && !fromArp)) return;
  stationFromArp_ = stationFromArp_ || fromArp;
  const orbit::Vec3* now = tracker_.Station();
  if (now && now->x == ecef.x && now->y == ecef.y && now->z == ecef.z) return;
  tracker_.SetStation(ecef);
}

void SkySection::beginEpoch(const util::Time& t) {
  if (inEpoch_ && t == epoch_) return;
  const double gap = inEpoch_ ? t.SecondsSince(epoch_) : 0;
  const double span = gap > 0 && gap <= kLongestEpochS ? gap : 0;
  inEpoch_ = true;
  epoch_ = t;
  ++epochs_;
  if (!tracker_.HasStation() || store_.Empty()) return;
  ++epochsWithLooks_;
  const double gps = orbit::GpsSeconds(t);
  for (const orbit::SatId sat : store_.Satellites()) {
    const int slot = orbit::SlotOf(sat);
    if (slot < 0) continue;
    const auto place = tracker_.PlaceOf(store_, sat, gps);
    if (!place) continue;
    places_[slot] = {epochs_, *place, 0};
    SatStats& s = sats_[slot];
    s.placed = true;
    s.maxSinEl = std::max(s.maxSinEl, place->sinEl);
    s.unhealthy = s.unhealthy || !place->healthy;
    if (place->sinEl >= sinMask_) {
      s.above = true;
      s.secondsAbove += span;
      systems_[slot / 64].expected++;
    }
    // A track changes at most once a minute.
    const auto minute = static_cast<int32_t>(t.sec / 60 - (t.sec % 60 < 0 ? 1 : 0));
    if (s.lastMinute != minute) {
      s.lastMinute = minute;
      track(sat, minute, *place);
    }
  }
}

void SkySection::track(orbit::SatId sat, int32_t minute, const orbit::SkyTracker::Place& place) {
  Track& tr = tracks_[sat];
  const auto bucket = [&tr](int32_t m) { return m / tr.step - (m % tr.step < 0 ? 1 : 0); };
  if (!tr.points.empty() && bucket(tr.points.back().minute) == bucket(minute)) return;
  if (tr.points.size() == kTrackPoints) {
    for (size_t i = 1; 2 * i < tr.points.size(); ++i) tr.points[i] = tr.points[2 * i];
    tr.points.resize((tr.points.size() + 1) / 2);
    tr.step *= 2;
    if (bucket(tr.points.back().minute) == bucket(minute)) return;
  }
  if (tr.points.size() == tr.points.capacity()) {
    tr.points.reserve(std::min(kTrackPoints, std::max<size_t>(16, 2 * tr.points.size())));
  }
  const orbit::AzEl look = place.Angles();
  tr.points.push_back({minute, static_cast<uint16_t>(std::lround(look.az * 100) % 36000),
                       static_cast<int16_t>(std::lround(look.el * 100))});
}

std::optional<orbit::AzEl> SkySection::LookAt(orbit::SatId sat, const util::Time& t) {
  beginEpoch(t);
  const int slot = orbit::SlotOf(sat);
  if (slot < 0 || places_[slot].epoch != epochs_) return std::nullopt;
  return places_[slot].place.Angles();
}

void SkySection::observations(const rtcm::MsmObservations& m, const util::Time& t) {
  const int sys = IndexOf(m.header.System());
  if (sys < 0) return;
  beginEpoch(t);
  anyObservation_ = true;
  SystemStats& stats = systems_[sys];
  for (size_t i = 0; i < m.cells_read; ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    if (c.sat < 1 || c.sat > 63 || c.signal < 1 || c.signal > 32) continue;
    const size_t slot = static_cast<size_t>(sys * 64 + c.sat);
    const uint32_t bit = 1u << (c.signal - 1);
    stats.signals |= bit;
    sats_[slot].tracked = true;
    EpochPlace& p = places_[slot];
    if (p.epoch != epochs_) continue;
    const double sinEl = p.place.sinEl;
    if (sinEl >= sinMask_ && !(p.counted & bit)) {
      p.counted |= bit;
      stats.present[c.signal]++;
    }
    if (sinEl < 0) continue;
    if (const auto cnr = m.Cnr(c)) {
      int bin = 0;
      while (sinEl >= sinBins_[bin]) ++bin;
      CnrBin& b = stats.cnr[c.signal][bin];
      b.sum += *cnr;
      b.n++;
    }
  }
}

std::vector<orbit::SatId> SkySection::placedSats() const {
  std::vector<orbit::SatId> out;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    if (sats_[slot].placed) out.push_back(SatOfSlot(slot));
  }
  return out;
}

std::string SkySection::Missing() const {
  if (!anyObservation_) return "no observations";
  if (!anyEphemeris_ && !tracker_.HasStation())
    return "no broadcast ephemerides and no station position";
  if (!anyEphemeris_) return "no broadcast ephemerides";
  if (!tracker_.HasStation()) return "no station position (1005, 1006, 1032)";
  if (epochsWithLooks_ == 0) return "no epoch after the ephemerides and the station position";
  return "";
}

std::map<char, std::map<std::string, SkySection::Completeness>> SkySection::CompletenessTable()
    const {
  std::map<char, std::map<std::string, Completeness>> out;
  Completeness& all = out[0][""];
  for (int sys = 0; sys < kSystems; ++sys) {
    const SystemStats& s = systems_[sys];
    if (s.signals == 0) continue;
    auto& table = out[kLetters[sys]];
    Completeness& total = table[""];
    for (int sig = 1; sig <= 32; ++sig) {
      if (!(s.signals >> (sig - 1) & 1u)) continue;
      const std::string code(rtcm::MsmSignalCode(kMsmSystems[sys], sig));
      Completeness& c = table[code.empty() ? Format("id%d", sig) : code];
      c.present += s.present[sig];
      c.expected += s.expected;
      total.present += s.present[sig];
      total.expected += s.expected;
    }
    all.present += total.present;
    all.expected += total.expected;
  }
  return out;
}

std::vector<orbit::SatId> SkySection::NeverTracked() const {
  std::vector<orbit::SatId> out;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    // Only of systems the stream observes.
    const SatStats& s = sats_[slot];
    if (s.above && !s.tracked && systems_[slot / 64].signals) out.push_back(SatOfSlot(slot));
  }
  return out;
}

std::vector<std::string> SkySection::Lines() const {
  std::vector<std::string> out;
  const std::string missing = Missing();
  if (!missing.empty()) {
    out.push_back("sky: " + missing + " in the stream: no elevations, no completeness");
    return out;
  }
  out.push_back(
      Format("sky (elevation mask %g deg; the stream's broadcast ephemerides and station position, "
             "at %llu "
             "of %llu epochs):",
             mask_, static_cast<unsigned long long>(epochsWithLooks_),
             static_cast<unsigned long long>(epochs_)));
  out.push_back("  completeness above the mask (observations present / expected):");
  out.push_back("    GNSS  signal    present   expected  percent");
  const auto table = CompletenessTable();
  for (const char* l = kLetters; *l; ++l) {
    if (!table.contains(*l)) continue;
    const auto& signals = table.at(*l);
    const char* name = kNames[IndexOf(*l)];
    for (const auto& [code, c] : signals) {
      if (code.empty()) continue;
      out.push_back(Format("    %-4s  %-6s  %9llu  %9llu  %7.1f", name, code.c_str(),
                           static_cast<unsigned long long>(c.present),
                           static_cast<unsigned long long>(c.expected), c.Percent()));
    }
    const Completeness& t = signals.at("");
    out.push_back(Format("    %-4s  %-6s  %9llu  %9llu  %7.1f", name, "all",
                         static_cast<unsigned long long>(t.present),
                         static_cast<unsigned long long>(t.expected), t.Percent()));
  }
  const Completeness& all = table.at(0).at("");
  out.push_back(Format("    %-4s  %-6s  %9llu  %9llu  %7.1f", "all", "",
                       static_cast<unsigned long long>(all.present),
                       static_cast<unsigned long long>(all.expected), all.Percent()));

  std::string never = "  never tracked above the mask:";
  const auto untracked = NeverTracked();
  for (orbit::SatId s : untracked) never += " " + SatText(s);
  if (untracked.empty()) never += " none";
  out.push_back(never);
  std::string unhealthy;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    if (sats_[slot].unhealthy) unhealthy += " " + SatText(SatOfSlot(slot));
  }
  if (!unhealthy.empty())
    out.push_back("  positioned from ephemerides marked unhealthy:" + unhealthy);

  out.push_back("  satellites (highest elevation in degrees/minutes above the mask):");
  for (int sys = 0; sys < kSystems; ++sys) {
    std::string line = Format("    %-4s", kNames[sys]);
    bool any = false;
    for (size_t slot = sys * 64; slot < (sys + 1) * 64u; ++slot) {
      const SatStats& s = sats_[slot];
      if (!s.placed) continue;
      line += Format(" %s:%.0f/%.1f", SatText(SatOfSlot(slot)).c_str(), Degrees(s.maxSinEl),
                     s.secondsAbove / 60);
      any = true;
    }
    if (any) out.push_back(line);
  }

  out.push_back("  CNR by elevation (dB-Hz, mean in each 10 deg of elevation):");
  std::string head = "    GNSS  signal";
  for (int b = 0; b < kBins; ++b) head += Format("  %2d-%-2d", b * 10, b * 10 + 10);
  out.push_back(head);
  for (int sys = 0; sys < kSystems; ++sys) {
    const SystemStats& s = systems_[sys];
    for (int sig = 1; sig <= 32; ++sig) {
      const auto& bins = s.cnr[sig];
      if (std::none_of(bins.begin(), bins.end(), [](const CnrBin& b) { return b.n > 0; })) continue;
      const std::string code(rtcm::MsmSignalCode(kMsmSystems[sys], sig));
      std::string line = Format("    %-4s  %-6s", kNames[sys], code.c_str());
      for (const CnrBin& b : bins) line += b.n ? Format("  %5.1f", b.sum / b.n) : "      -";
      out.push_back(line);
    }
  }
  return out;
}

void SkySection::Json(JsonOut& out) const {
  std::string j = Format(",\"sky\":{\"mask\":%g,\"epochs\":%llu", mask_,
                         static_cast<unsigned long long>(epochs_));
  const std::string missing = Missing();
  if (!missing.empty()) {
    j += ",\"missing\":\"" + missing + "\"}";
  } else {
    j += Format(",\"epochs_with_elevations\":%llu",
                static_cast<unsigned long long>(epochsWithLooks_));
    const auto table = CompletenessTable();
    const auto entry = [](const Completeness& c) {
      return Format("{\"present\":%llu,\"expected\":%llu,\"percent\":%.1f}",
                    static_cast<unsigned long long>(c.present),
                    static_cast<unsigned long long>(c.expected), c.Percent());
    };
    j += ",\"completeness\":{\"all\":" + entry(table.at(0).at(""));
    for (const char* l = kLetters; *l; ++l) {
      if (!table.contains(*l)) continue;
      const auto& signals = table.at(*l);
      j += Format(",\"%c\":{\"all\":", *l) + entry(signals.at(""));
      for (const auto& [code, c] : signals) {
        if (!code.empty()) j += ",\"" + code + "\":" + entry(c);
      }
      j += "}";
    }
    j += "},\"never_tracked\":[";
    bool first = true;
    for (orbit::SatId s : NeverTracked()) {
      j += (first ? "\"" : ",\"") + SatText(s) + "\"";
      first = false;
    }
    j += "],\"satellites\":{";
    first = true;
    for (const orbit::SatId sat : placedSats()) {
      const SatStats& s = sats_[orbit::SlotOf(sat)];
      j += Format(
          "%s\"%s\":{\"max_el\":%.2f,\"seconds_above_mask\":%.0f,\"tracked\":%s,"
          "\"healthy\":%s}",
          first ? "" : ",", SatText(sat).c_str(), Degrees(s.maxSinEl), s.secondsAbove,
          s.tracked ? "true" : "false", s.unhealthy ? "false" : "true");
      first = false;
    }
    j += "},\"cnr_by_elevation\":{";
    first = true;
    for (int sys = 0; sys < kSystems; ++sys) {
      std::string sigs;
      for (int sig = 1; sig <= 32; ++sig) {
        const auto& bins = systems_[sys].cnr[sig];
        if (std::none_of(bins.begin(), bins.end(), [](const CnrBin& b) { return b.n > 0; }))
          continue;
        sigs += Format("%s\"%s\":[", sigs.empty() ? "" : ",",
                       std::string(rtcm::MsmSignalCode(kMsmSystems[sys], sig)).c_str());
        for (int b = 0; b < kBins; ++b) {
          if (b) sigs += ",";
          sigs += bins[b].n ? Format("%.1f", bins[b].sum / bins[b].n) : "null";
        }
        sigs += "]";
      }
      if (sigs.empty()) continue;
      j += Format("%s\"%c\":{", first ? "" : ",", kLetters[sys]) + sigs + "}";
      first = false;
    }
    j += "}}";
  }
  out.Room(j.size());
  out.Raw(j);
}

void SkySection::Figures(std::vector<Figure>& out) const {
  if (!Missing().empty()) return;
  const auto table = CompletenessTable();
  for (const auto& [letter, signals] : table) {
    const Completeness& c = signals.at("");
    if (c.expected == 0) continue;
    out.push_back({letter ? std::string("completeness ") + letter : "completeness", c.Percent()});
  }
}

}  // namespace observe
