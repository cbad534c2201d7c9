#include "quality/signal_section.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "observe/json_out.h"
#include "rtcm/glo_channels.h"
#include "rtcm/message.h"
#include "rtcm/msm_signals.h"
#include "util/sprintf.h"

namespace quality {

namespace {

constexpr int64_t kWeekMs = 604800000;
constexpr int64_t kGpsEpochUnixMs = 315964800000;  // 1980-01-06
// Systems in the order the tables give them.
constexpr rtcm::MsmSystem kOrder[] = {rtcm::MsmSystem::kGps,     rtcm::MsmSystem::kGlonass,
                                      rtcm::MsmSystem::kGalileo, rtcm::MsmSystem::kBeiDou,
                                      rtcm::MsmSystem::kQzss,    rtcm::MsmSystem::kSbas,
                                      rtcm::MsmSystem::kNavic};
// Satellites per epoch below this are too few for a position with a check.
constexpr int kFewSats = 5;
// Worst satellites named per signal.
constexpr size_t kWorstNamed = 3;

// The MSM signal ID of a legacy signal's code; 0 when the table has none.
uint8_t SignalIdOf(rtcm::MsmSystem sys, std::string_view code) {
  for (int id = 1; id <= 32; ++id) {
    if (rtcm::MsmSignalCode(sys, id) == code) return static_cast<uint8_t>(id);
  }
  return 0;
}

// What the signals of one system and signal ID add up to.
struct SignalTotals {
  rtcm::MsmSystem sys = rtcm::MsmSystem::kNone;
  uint8_t sig = 0;
  std::vector<const SignalTracker::Signal*> sats;
  uint64_t epochs = 0, arcs = 0, slips = 0;
  std::array<uint64_t, kInvalidCount> invalid{};
  CnrHistogram cnr;
  double mpSq = 0;
  uint64_t mpN = 0;

  double MpRms() const { return mpN == 0 ? -1 : std::sqrt(std::max(0.0, mpSq) / mpN); }
};

std::vector<SignalTotals> TotalsBySignal(const SignalTracker& t) {
  std::map<std::pair<int, int>, SignalTotals> by;
  for (const auto& s : t.Signals()) {
    const int rank = static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), s->sys) -
                                      std::begin(kOrder));
    SignalTotals& st = by[{rank, s->sig}];
    st.sys = s->sys;
    st.sig = s->sig;
    st.sats.push_back(s.get());
    st.epochs += s->epochs;
    st.arcs += s->arcs;
    st.slips += s->slips;
    for (size_t i = 0; i < st.invalid.size(); ++i) st.invalid[i] += s->invalid[i];
    st.cnr.Merge(s->cnr);
    st.mpSq += s->mp.SumSquares();
    st.mpN += s->mp.Count();
  }
  std::vector<SignalTotals> out;
  for (auto& [k, v] : by) {
    std::sort(v.sats.begin(), v.sats.end(),
              [](const auto* a, const auto* b) { return a->sat < b->sat; });
    out.push_back(std::move(v));
  }
  return out;
}

struct SystemTotals {
  uint64_t slips = 0;
  double mpSq = 0;
  uint64_t mpN = 0;
  CnrHistogram cnr;
  bool any = false;
};

SystemTotals TotalsOf(const SignalTracker& t, rtcm::MsmSystem sys) {
  SystemTotals out;
  for (const auto& s : t.Signals()) {
    if (s->sys != sys) continue;
    out.any = true;
    out.slips += s->slips;
    out.mpSq += s->mp.SumSquares();
    out.mpN += s->mp.Count();
    out.cnr.Merge(s->cnr);
  }
  return out;
}

// Minimum, median and maximum of satellites per epoch; none without epochs.
struct SatsPerEpoch {
  int min = 0, median = 0, max = 0;
  uint64_t few = 0;  // epochs with fewer than kFewSats
};

std::optional<SatsPerEpoch> SatsOf(const SignalTracker::System& s) {
  if (s.epochs == 0) return std::nullopt;
  const std::array<uint64_t, 65> h = s.SatsPerEpoch();
  SatsPerEpoch out;
  uint64_t total = 0;
  for (uint64_t n : h) total += n;
  bool first = true;
  uint64_t seen = 0;
  bool medianSet = false;
  for (int i = 0; i <= 64; ++i) {
    const uint64_t n = h[static_cast<size_t>(i)];
    if (n == 0) continue;
    if (first) out.min = i;
    first = false;
    out.max = i;
    seen += n;
    if (!medianSet && 2 * seen >= total) {
      out.median = i;
      medianSet = true;
    }
    if (i < kFewSats) out.few += n;
  }
  return out;
}

std::string Db(const std::optional<double>& v) {
  return v ? util::Sprintf("%.1f", *v) : std::string("-");
}

std::string Metres(double rms) { return rms < 0 ? std::string("-") : util::Sprintf("%.3f", rms); }

// Rows of cells to lines with columns aligned (`right`: a column's numbers
// right-aligned).
std::vector<std::string> AlignRows(const std::vector<std::vector<std::string>>& rows,
                                   const std::string& right) {
  std::vector<size_t> w;
  for (const auto& r : rows) {
    if (w.size() < r.size()) w.resize(r.size());
    for (size_t i = 0; i < r.size(); ++i) w[i] = std::max(w[i], r[i].size());
  }
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string line = "  ";
    for (size_t i = 0; i < r.size(); ++i) {
      const bool last = i + 1 == r.size();
      const std::string pad(w[i] - r[i].size(), ' ');
      if (i < right.size() && right[i] == 'r') {
        line += pad + r[i];
      } else {
        line += last ? r[i] : r[i] + pad;
      }
      if (!last) line += "  ";
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::string SatCode(const SignalTracker::Signal& s) {
  return std::string(rtcm::MsmSatCode(s.sys, s.sat));
}

std::string SigCode(rtcm::MsmSystem sys, int sig) {
  const std::string_view c = rtcm::MsmSignalCode(sys, sig);
  return c.empty() ? util::Sprintf("(%d)", sig) : std::string(c);
}

// "G05 3, G12 1": the satellites with the most slips.
std::string WorstSlips(const SignalTotals& t) {
  std::vector<const SignalTracker::Signal*> v;
  for (const auto* s : t.sats) {
    if (s->slips > 0) v.push_back(s);
  }
  std::stable_sort(v.begin(), v.end(),
                   [](const auto* a, const auto* b) { return a->slips > b->slips; });
  std::string out;
  for (size_t i = 0; i < v.size() && i < kWorstNamed; ++i) {
    out += util::Sprintf("%s%s %d", i ? ", " : "", SatCode(*v[i]), v[i]->slips);
  }
  return out;
}

// "G07 0.812, G30 0.655": the satellites with the largest multipath RMS.
std::string WorstMultipath(const SignalTotals& t) {
  std::vector<const SignalTracker::Signal*> v;
  for (const auto* s : t.sats) {
    if (s->mp.Count() > 0) v.push_back(s);
  }
  std::stable_sort(v.begin(), v.end(),
                   [](const auto* a, const auto* b) { return a->mp.Rms() > b->mp.Rms(); });
  std::string out;
  for (size_t i = 0; i < v.size() && i < kWorstNamed; ++i) {
    out += util::Sprintf("%s%s %.3f", i ? ", " : "", SatCode(*v[i]), v[i]->mp.Rms());
  }
  return out;
}

std::string InvalidText(const std::array<uint64_t, kInvalidCount>& inv) {
  std::string out;
  for (int f = 0; f < kInvalidCount; ++f) {
    const uint64_t n = inv[static_cast<size_t>(f)];
    if (n == 0) continue;
    out += util::Sprintf("%s%s %d", out.empty() ? "" : " ", InvalidFieldName(InvalidField(f)), n);
  }
  return out.empty() ? "-" : out;
}

double Hours(const SignalTracker::System& s) {
  return s.epochs == 0 ? 0.0 : static_cast<double>(s.lastMs - s.firstMs) / 3.6e6;
}

void JsonOptional(observe::JsonOut& out, std::string_view key, const std::optional<double>& v,
                  int decimals) {
  out.Key(key);
  if (v) {
    out.Fixed(*v, decimals);
  } else {
    out.Null();
  }
}

void JsonCnr(observe::JsonOut& out, const CnrHistogram& h) {
  out.Key("cnr");
  out.Char('{');
  out.Raw("\"count\":");
  out.U64(h.Count());
  JsonOptional(out, "min", h.Min(), 4);
  JsonOptional(out, "p10", h.Quantile(0.1), 4);
  JsonOptional(out, "p50", h.Quantile(0.5), 4);
  JsonOptional(out, "p90", h.Quantile(0.9), 4);
  JsonOptional(out, "max", h.Max(), 4);
  JsonOptional(out, "mean", h.Mean(), 4);
  out.Char('}');
}

void JsonMp(observe::JsonOut& out, double rms, uint64_t n) {
  out.Key("mp_rms");
  if (rms < 0) {
    out.Null();
  } else {
    out.Fixed(rms, 4);
  }
  out.Key("mp_epochs");
  out.U64(n);
}

void JsonInvalid(observe::JsonOut& out, const std::array<uint64_t, kInvalidCount>& inv) {
  out.Key("invalid");
  out.Char('{');
  for (int f = 0; f < kInvalidCount; ++f) {
    if (f > 0) out.Char(',');
    out.Char('"');
    out.Raw(InvalidFieldName(InvalidField(f)));
    out.Raw("\":");
    out.U64(inv[static_cast<size_t>(f)]);
  }
  out.Char('}');
}

}  // namespace

void SlipJson(observe::JsonOut& out, const SlipEvent& s) {
  const int64_t gpsMs = s.ms - kGpsEpochUnixMs;
  const int64_t week = gpsMs >= 0 ? gpsMs / kWeekMs : -((-gpsMs + kWeekMs - 1) / kWeekMs);
  const util::Time t =
      util::Time::FromUnix(s.ms >= 0 ? s.ms / 1000 : -((-s.ms + 999) / 1000),
                           static_cast<int32_t>(((s.ms % 1000) + 1000) % 1000) * 1000000);
  const util::CivilTime c = t.Civil();
  out.Key("gnss");
  out.Char('"');
  out.Raw(SystemName(s.sys));
  out.Char('"');
  out.Key("sat");
  out.Char('"');
  out.Short(rtcm::MsmSatCode(s.sys, s.sat));
  out.Char('"');
  out.Key("sig");
  out.Char('"');
  out.Short(SigCode(s.sys, s.sig));
  out.Char('"');
  out.Key("tow");
  out.I64(gpsMs - week * kWeekMs);
  out.Key("week");
  out.I64(week);
  out.Key("epoch");
  out.Raw(util::Sprintf("\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", c.year, c.month, c.day, c.hour,
                        c.minute, c.second, c.nsec / 1000000));
  out.Key("reason");
  out.Char('"');
  out.Raw(SlipReasonName(s.reason));
  out.Char('"');
}

int64_t UnixMs(const util::Time& t) { return t.sec * 1000 + t.nsec / 1000000; }

const char* SystemName(rtcm::MsmSystem sys) { return rtcm::MsmSystemName(sys); }

SignalSection::SignalSection() {
  tracker_.SetSlipHook([this](const SlipEvent& s) {
    if (slipHook_ && event_ != nullptr) slipHook_(*event_, s);
  });
}

void SignalSection::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame || e.frame == nullptr) return;
  const gnss::FrameInfo& f = *e.frame;
  if (f.decoded == nullptr) return;
  event_ = &e;
  if (const auto* m = std::get_if<rtcm::MsmObservations>(&f.decoded->record)) {
    msm(f, *m);
  } else if (const auto* o = std::get_if<rtcm::LegacyObservations>(&f.decoded->record)) {
    legacy(f, *o);
  }
  event_ = nullptr;
}

void SignalSection::msm(const gnss::FrameInfo& f, const rtcm::MsmObservations& m) {
  const rtcm::MsmSystem sys = m.header.System();
  if (sys == rtcm::MsmSystem::kNone || f.timeOutOfRange || m.cells_read == 0) return;
  const bool hasPr = m.Has(rtcm::MsmDf::kFinePr) || m.Has(rtcm::MsmDf::kFinePrExt);
  const bool hasPhase = m.Has(rtcm::MsmDf::kFinePhase) || m.Has(rtcm::MsmDf::kFinePhExt);
  const bool hasRate = m.Has(rtcm::MsmDf::kFineRate);
  const bool extCnr = m.Has(rtcm::MsmDf::kCnrExt);
  const bool hasCnr = m.Has(rtcm::MsmDf::kCnr) || extCnr;
  const bool hasLock = m.Has(rtcm::MsmDf::kLock) || m.Has(rtcm::MsmDf::kLockExt);
  const LockTable table = m.ExtendedLock() ? LockTable::kMsmExtended : LockTable::kMsm;
  // Once per message: each satellite's rough range, each signal's frequency.
  std::array<std::optional<double>, rtcm::MsmObservations::kMaxSats> rough;
  for (size_t i = 0; i < m.sats_read; ++i) rough[i] = m.RoughRange(m.sats[i]);
  std::array<double, 33> freq{};
  if (sys != rtcm::MsmSystem::kGlonass) {
    // The signals of the mask only (its first bit is signal 1): the cells have no others.
    for (int sig = 1; sig <= 32; ++sig) {
      if ((m.header.sig_mask >> (32 - sig)) & 1u) freq[sig] = rtcm::MsmCarrierHz(sys, sig);
    }
  }
  obs_.clear();
  for (size_t i = 0; i < m.cells_read; ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    SignalObs& o = obs_.emplace_back();
    o.sat = c.sat;
    o.sig = c.signal;
    if (sys == rtcm::MsmSystem::kGlonass) {
      std::optional<int> k = m.GloChannel(m.sats[c.sat_index]);
      if (!k && f.gloChannels != nullptr) {
        if (const auto ch = f.gloChannels->Of(c.sat)) k = ch->k;
      }
      o.freqHz = rtcm::MsmCarrierHz(sys, c.signal, k);  // 0 without a channel
    } else {
      o.freqHz = c.signal <= 32 ? freq[c.signal] : 0.0;
    }
    // As Pseudorange and PhaseRange make them, the rough part taken once.
    const std::optional<double>& r = rough[c.sat_index];
    if (r) {
      if (hasPr) {
        if (const auto fine = m.FinePseudorange(c)) o.pr = *r + *fine;
      }
      if (hasPhase) {
        if (const auto fine = m.FinePhaseRange(c)) o.phase = *r + *fine;
      }
    }
    // As Cnr gives it: 0 is none, the extended field in 1/16 dB-Hz.
    if (hasCnr && c.cnr != 0) o.cnr = extCnr ? c.cnr * 0.0625 : c.cnr;
    if (hasLock) {
      o.hasLock = true;
      o.lock.table = table;
      o.lock.ind = c.lock;
      o.lock.half = c.half != 0;
    }
    if (hasPr && !o.pr) o.invalid |= 1u << kInvalidPr;
    if (hasPhase && !o.phase) o.invalid |= 1u << kInvalidPhase;
    if (hasRate && (m.sats[c.sat_index].rough_rate == rtcm::MsmSat::kRoughRateInvalid ||
                    c.fine_rate == rtcm::MsmCell::kFineRateInvalid)) {
      o.invalid |= 1u << kInvalidRate;
    }
    if (hasCnr && o.cnr <= 0) o.invalid |= 1u << kInvalidCnr;
  }
  tracker_.Add(sys, UnixMs(f.time), obs_);
}

void SignalSection::legacy(const gnss::FrameInfo& f, const rtcm::LegacyObservations& o) {
  const std::optional<uint32_t> tow = o.GpsTow(f.tow);
  if (!tow || o.sats_read == 0) return;
  const rtcm::MsmSystem sys = o.Glonass() ? rtcm::MsmSystem::kGlonass : rtcm::MsmSystem::kGps;
  // The message's own epoch, placed beside the time the analyzer gave it.
  int64_t d = (int64_t{*tow} - int64_t{f.tow}) % kWeekMs;
  if (d > kWeekMs / 2) d -= kWeekMs;
  if (d < -kWeekMs / 2) d += kWeekMs;
  const int64_t ms = UnixMs(f.time) + d;
  obs_.clear();
  for (size_t i = 0; i < o.sats_read; ++i) {
    const rtcm::LegacySat& s = o.sats[i];
    for (int band = 1; band <= (o.HasL2() ? 2 : 1); ++band) {
      SignalObs b;
      b.sat = s.sat;
      b.sig = SignalIdOf(sys, o.SignalCode(s, band));
      if (b.sig == 0 || s.sat < 1 || s.sat > 64) continue;
      b.freqHz = o.Frequency(s, band).value_or(0.0);
      if (band == 1) {
        b.pr = o.L1Pseudorange(s);
        b.phase = o.L1PhaseRange(s);
      } else {
        b.pr = o.L2Pseudorange(s);
        b.phase = o.L2PhaseRange(s);
      }
      const uint8_t cnr = band == 1 ? s.l1_cnr : s.l2_cnr;
      if (o.HasAmbiguity()) {
        b.cnr = cnr * 0.25;
        if (cnr == rtcm::LegacySat::kCnrNotGiven) b.invalid |= 1u << kInvalidCnr;
      }
      if (!b.pr) b.invalid |= 1u << kInvalidPr;
      if (!b.phase) b.invalid |= 1u << kInvalidPhase;
      b.hasLock = true;
      b.lock.table = LockTable::kLegacy;
      b.lock.ind = band == 1 ? s.l1_lock : s.l2_lock;
      obs_.push_back(b);
    }
  }
  tracker_.Add(sys, ms, obs_);
}

std::vector<std::string> SignalSection::Lines() const {
  std::vector<std::string> out;
  const std::vector<SignalTotals> totals = TotalsBySignal(tracker_);
  if (totals.empty()) return out;
  out.push_back(
      "signals (CNR dB-Hz, multipath RMS m; worst satellites by slips and by multipath):");
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"GNSS", "sig", "sats", "epochs", "arcs", "slips", "CNR min", "p10", "p50", "p90",
                  "max", "mean", "MP", "invalid", "worst"});
  for (const SignalTotals& t : totals) {
    std::string worst = WorstSlips(t);
    const std::string mp = WorstMultipath(t);
    if (!mp.empty()) worst += (worst.empty() ? "mp " : "; mp ") + mp;
    if (!worst.empty() && worst.rfind("mp ", 0) != 0) worst = "slips " + worst;
    rows.push_back({SystemName(t.sys), SigCode(t.sys, t.sig), std::to_string(t.sats.size()),
                    std::to_string(t.epochs), std::to_string(t.arcs), std::to_string(t.slips),
                    Db(t.cnr.Min()), Db(t.cnr.Quantile(0.1)), Db(t.cnr.Quantile(0.5)),
                    Db(t.cnr.Quantile(0.9)), Db(t.cnr.Max()), Db(t.cnr.Mean()), Metres(t.MpRms()),
                    InvalidText(t.invalid), worst.empty() ? "-" : worst});
  }
  for (auto& l : AlignRows(rows, "llrrrrrrrrrrrll")) out.push_back(std::move(l));
  out.push_back("per system (satellites per epoch; slips per hour of the system's span):");
  rows.clear();
  rows.push_back(
      {"GNSS", "epochs", "interval", "sats min", "median", "max", "<5", "slips", "slips/h", "MP"});
  for (rtcm::MsmSystem sys : kOrder) {
    const SignalTracker::System& s = tracker_.SystemOf(sys);
    const std::optional<SatsPerEpoch> spe = SatsOf(s);
    if (!spe) continue;
    const SystemTotals st = TotalsOf(tracker_, sys);
    const double h = Hours(s);
    rows.push_back({SystemName(sys), std::to_string(s.epochs),
                    util::Sprintf("%.3f s", s.Interval() / 1000.0), std::to_string(spe->min),
                    std::to_string(spe->median), std::to_string(spe->max), std::to_string(spe->few),
                    std::to_string(st.slips),
                    h > 0 ? util::Sprintf("%.1f", st.slips / h) : std::string("-"),
                    Metres(st.mpN == 0 ? -1 : std::sqrt(std::max(0.0, st.mpSq) / st.mpN))});
  }
  for (auto& l : AlignRows(rows, "lrrrrrrrrr")) out.push_back(std::move(l));
  return out;
}

void SignalSection::Json(observe::JsonOut& out) const {
  const std::vector<SignalTotals> totals = TotalsBySignal(tracker_);
  out.Room(64);
  out.Key("quality");
  out.Raw("{\"signals\":[");
  bool firstSig = true;
  for (const SignalTotals& t : totals) {
    out.Room(1024);
    if (!firstSig) out.Char(',');
    firstSig = false;
    out.Raw("{\"gnss\":\"");
    out.Raw(SystemName(t.sys));
    out.Raw("\",\"sig\":\"");
    out.Short(SigCode(t.sys, t.sig));
    out.Char('"');
    out.Key("epochs");
    out.U64(t.epochs);
    out.Key("arcs");
    out.U64(t.arcs);
    out.Key("slips");
    out.U64(t.slips);
    JsonCnr(out, t.cnr);
    JsonMp(out, t.MpRms(), t.mpN);
    JsonInvalid(out, t.invalid);
    out.Key("sats");
    out.Char('[');
    bool firstSat = true;
    for (const SignalTracker::Signal* s : t.sats) {
      out.Room(1024);
      if (!firstSat) out.Char(',');
      firstSat = false;
      out.Raw("{\"sat\":\"");
      out.Short(SatCode(*s));
      out.Char('"');
      out.Key("epochs");
      out.U64(s->epochs);
      out.Key("arcs");
      out.U64(s->arcs);
      out.Key("longest_arc_s");
      out.Fixed(s->longestArcMs / 1000.0, 3);
      out.Key("slips");
      out.U64(s->slips);
      out.Key("slips_by");
      out.Char('{');
      for (size_t r = 1; r < s->slipsBy.size(); ++r) {
        if (r > 1) out.Char(',');
        out.Char('"');
        out.Raw(SlipReasonName(SlipReason(r)));
        out.Raw("\":");
        out.U64(s->slipsBy[r]);
      }
      out.Char('}');
      JsonCnr(out, s->cnr);
      JsonMp(out, s->mp.Rms(), s->mp.Count());
      JsonInvalid(out, s->invalid);
      out.Char('}');
    }
    out.Raw("]}");
  }
  out.Room(64);
  out.Raw("],\"systems\":[");
  bool firstSys = true;
  for (rtcm::MsmSystem sys : kOrder) {
    const SignalTracker::System& s = tracker_.SystemOf(sys);
    const std::optional<SatsPerEpoch> spe = SatsOf(s);
    if (!spe) continue;
    const SystemTotals st = TotalsOf(tracker_, sys);
    out.Room(512);
    if (!firstSys) out.Char(',');
    firstSys = false;
    out.Raw("{\"gnss\":\"");
    out.Raw(SystemName(sys));
    out.Char('"');
    out.Key("epochs");
    out.U64(s.epochs);
    out.Key("interval_ms");
    out.I64(s.Interval());
    out.Key("sats_min");
    out.I64(spe->min);
    out.Key("sats_median");
    out.I64(spe->median);
    out.Key("sats_max");
    out.I64(spe->max);
    out.Key("epochs_below_5");
    out.U64(spe->few);
    out.Key("slips");
    out.U64(st.slips);
    const double h = Hours(s);
    out.Key("slips_per_hour");
    if (h > 0) {
      out.Fixed(st.slips / h, 3);
    } else {
      out.Null();
    }
    JsonMp(out, st.mpN == 0 ? -1 : std::sqrt(std::max(0.0, st.mpSq) / st.mpN), st.mpN);
    JsonCnr(out, st.cnr);
    out.Char('}');
  }
  out.Room(4);
  out.Raw("]}");
}

void SignalSection::Figures(std::vector<observe::Figure>& out) const {
  uint64_t slips = 0, mpN = 0;
  double mpSq = 0, hours = 0;
  CnrHistogram cnr;
  std::optional<int> satsMin;
  for (rtcm::MsmSystem sys : kOrder) {
    const SignalTracker::System& s = tracker_.SystemOf(sys);
    const std::optional<SatsPerEpoch> spe = SatsOf(s);
    if (!spe) continue;
    const SystemTotals st = TotalsOf(tracker_, sys);
    const std::string suffix = std::string(".") + SystemName(sys);
    const double h = Hours(s);
    if (h > 0) out.push_back({"slips/h" + suffix, st.slips / h});
    if (st.mpN > 0) out.push_back({"mp-rms" + suffix, std::sqrt(std::max(0.0, st.mpSq) / st.mpN)});
    if (const auto m = st.cnr.Mean()) out.push_back({"cnr-mean" + suffix, *m});
    out.push_back({"sats-min" + suffix, static_cast<double>(spe->min)});
    slips += st.slips;
    mpSq += st.mpSq;
    mpN += st.mpN;
    hours = std::max(hours, h);
    cnr.Merge(st.cnr);
    satsMin = satsMin ? std::min(*satsMin, spe->min) : spe->min;
  }
  if (hours > 0) out.push_back({"slips/h", slips / hours});
  if (mpN > 0) out.push_back({"mp-rms", std::sqrt(std::max(0.0, mpSq) / mpN)});
  if (const auto m = cnr.Mean()) out.push_back({"cnr-mean", *m});
  if (satsMin) out.push_back({"sats-min", static_cast<double>(*satsMin)});
}

}  // namespace quality
