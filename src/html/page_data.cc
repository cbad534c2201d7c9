#include "html/page_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "gis/geodetic.h"
#include "gnss/rtcm_time.h"
#include "observe/json_out.h"
#include "rtcm/legacy_obs.h"
#include "rtcm/message.h"
#include "rtcm/msm.h"
#include "rtcm/msm_signals.h"
#include "rtcm/system_msgs.h"

namespace html {

namespace {

constexpr uint8_t kNoSats = 255;
// The page's digits of CNR 0..63 dB-Hz (0 unused): none needs escaping in JSON
// or inside <script>.
constexpr char kCnrDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct SystemName {
  const char* name;
  char letter;
};
// By rtcm::MsmSystem.
// By rtcm::MsmSystem; the names the summary gives them.
constexpr SystemName kSystems[] = {{"", '?'},     {"GPS", 'G'}, {"GLO", 'R'}, {"GAL", 'E'},
                                   {"SBAS", 'S'}, {"QZS", 'J'}, {"BDS", 'C'}, {"IRN", 'I'}};

int64_t UnixMs(const util::Time& t) { return t.sec * 1000 + t.nsec / 1000000; }

// Halves a per-column vector, each new column made of two old ones.
template <class T, class F>
void MergePairs(std::vector<T>& v, F combine) {
  const size_t n = (v.size() + 1) / 2;
  for (size_t i = 0; i < n; ++i) {
    v[i] = 2 * i + 1 < v.size() ? combine(v[2 * i], v[2 * i + 1]) : v[2 * i];
  }
  v.resize(n);
}

template <class T>
void Sum(std::vector<T>& v) {
  MergePairs(v, [](T a, T b) { return a + b; });
}

template <class T>
T& At(std::vector<T>& v, size_t col, T fill = T{}) {
  if (v.size() <= col) v.resize(col + 1, fill);
  return v[col];
}

// A JSON text of stream bytes: quotes, controls and invalid UTF-8 dealt with by
// the JSON writer; '<' escaped as well, so that no "</script>" or "<!--" ends
// or bends the element that holds the data.
void Text(std::string& out, std::string_view s) {
  observe::JsonOut j;
  j.Room(6 * s.size() + 2);
  j.Str(s);
  for (char c : j.View()) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
}

void Key(std::string& out, const char* key) {
  if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void Num(std::string& out, double v, int decimals = 3) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[400];  // any finite double in %f
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string_view s = buf;
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  out += s;
}

void Int(std::string& out, int64_t v) { out += std::to_string(v); }

template <class T>
void IntArray(std::string& out, const std::vector<T>& v, size_t n) {
  out += '[';
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    Int(out, i < v.size() ? static_cast<int64_t>(v[i]) : 0);
  }
  out += ']';
}

}  // namespace

PageData::PageData(std::string input, bool live) : input_(std::move(input)), live_(live) {}

std::optional<size_t> PageData::column(int64_t ms) {
  if (!anyTime_) {
    anyTime_ = true;
    originMs_ = ms - ((ms % kBaseWidthMs) + kBaseWidthMs) % kBaseWidthMs;
    firstMs_ = lastMs_ = ms;
  }
  if (ms < originMs_) return std::nullopt;
  firstMs_ = std::min(firstMs_, ms);
  lastMs_ = std::max(lastMs_, ms);
  while (static_cast<uint64_t>((ms - originMs_) / widthMs_) >= kMaxColumns) mergeColumns();
  const size_t col = static_cast<size_t>((ms - originMs_) / widthMs_);
  columns_ = std::max(columns_, col + 1);
  return col;
}

void PageData::mergeColumns() {
  widthMs_ *= 2;
  columns_ = (columns_ + 1) / 2;
  for (auto& [id, m] : msgs_) Sum(m.counts);
  for (auto& [key, s] : signals_) {
    Sum(s.seen);
    Sum(s.cnrSum);
    Sum(s.cnrN);
    MergePairs(s.marks, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
  }
  for (auto& [sys, s] : systems_) {
    MergePairs(s.minSats, [](uint8_t a, uint8_t b) { return std::min(a, b); });
    MergePairs(s.maxSats, [](uint8_t a, uint8_t b) {
      return a == kNoSats ? b : b == kNoSats ? a : std::max(a, b);
    });
  }
}

void PageData::OnEvent(const gnss::AnalysisEvent& e) {
  summary_.OnEvent(e);
  if (e.kind != gnss::EventKind::kFrame || !e.frame) return;
  const gnss::FrameInfo& f = *e.frame;
  const rtcm::Decoded* d = f.decoded;
  const auto* msm = d ? std::get_if<rtcm::MsmObservations>(&d->record) : nullptr;
  const auto* legacy = d ? std::get_if<rtcm::LegacyObservations>(&d->record) : nullptr;
  if (const auto* p = d ? std::get_if<rtcm::SystemParameters>(&d->record) : nullptr) {
    for (size_t i = 0; i < p->announced_read && i < p->announced.size(); ++i) {
      announced_[p->announced[i].msg] = p->announced[i].interval;
    }
  }

  if (const auto* text = d ? std::get_if<rtcm::TextMessage>(&d->record) : nullptr) {
    std::pair<uint16_t, std::string> t(text->station, text->text);
    if (texts_.size() < kTextsKept && std::find(texts_.begin(), texts_.end(), t) == texts_.end()) {
      texts_.push_back(std::move(t));
    }
  }
  // A message without a time of its own before any that has one would sit at
  // the reference instant, which may lie far from the data: it waits.
  // The analyzer places the MSMs it reads itself; the others (NavIC's) and
  // legacy observables are placed here, near the last time placed.
  std::optional<util::Time> t;
  bool msmTimed = false;
  const util::Time ref = lastOwn_.IsZero() ? f.time : lastOwn_;
  if (f.msmHeader) {
    if (!f.timeOutOfRange) t = f.time;
    msmTimed = msm && t;
  } else if (msm && !f.decodeFailed) {
    if (const uint32_t tow = msm->header.GpsTow(); tow < gnss::kWeekMs) {
      t = gnss::TOW2Time(ref, tow);
      msmTimed = true;
    }
  } else if (legacy) {
    const auto nearTow = static_cast<uint32_t>(std::llround(gnss::Time2GpsT(ref) * 1000));
    if (auto tow = legacy->GpsTow(nearTow)) t = gnss::TOW2Time(ref, *tow);
  }
  if (t) {
    lastOwn_ = *t;
  } else if (!lastOwn_.IsZero()) {
    t = f.time;
  }
  if (!t) {
    ++untimed_[f.msgid];
    return;
  }
  const int64_t ms = UnixMs(*t);
  if (!untimed_.empty()) {
    for (const auto& [id, n] : untimed_) {
      if (auto col = column(ms)) At(msgs_[id].counts, *col) += n;
    }
    untimed_.clear();
  }
  onMessage(f.msgid, ms);
  if (msmTimed) onMsm(*msm, ms);
  if (legacy) onLegacy(*legacy, ms);
}

void PageData::onMessage(uint16_t msgid, int64_t ms) {
  MsgRow& m = msgs_[msgid];
  if (auto col = column(ms)) ++At(m.counts, *col);
  if (m.hasLast && ms > m.lastMs) {
    const int64_t step = ms - m.lastMs;
    // The longest steps, as a heap with the shortest kept one on top.
    auto shorter = [](const auto& a, const auto& b) { return a.first > b.first; };
    if (m.gaps.size() < kGapsKept) {
      m.gaps.emplace_back(step, m.lastMs);
      std::push_heap(m.gaps.begin(), m.gaps.end(), shorter);
    } else if (step > m.gaps.front().first) {
      std::pop_heap(m.gaps.begin(), m.gaps.end(), shorter);
      m.gaps.back() = {step, m.lastMs};
      std::push_heap(m.gaps.begin(), m.gaps.end(), shorter);
    }
  }
  if (!m.hasLast || ms > m.lastMs) m.lastMs = ms;
  m.hasLast = true;
}

void PageData::closeEpoch(SystemRow& s) {
  if (!s.open) return;
  s.open = false;
  ++s.epochs;
  const auto n = static_cast<uint8_t>(std::popcount(s.mask));
  if (auto col = column(s.epochMs)) {
    uint8_t& lo = At(s.minSats, *col, kNoSats);
    uint8_t& hi = At(s.maxSats, *col, kNoSats);
    lo = std::min(lo, n);
    hi = hi == kNoSats ? n : std::max(hi, n);
  }
  s.mask = 0;
}

void PageData::onMsm(const rtcm::MsmObservations& m, int64_t ms) {
  const int sys = static_cast<int>(m.header.System());
  const auto col = column(ms);
  if (!col) return;
  if (m.header.ncell > 0 || m.header.nsat > 0) {
    SystemRow& s = systems_[sys];
    if (s.open && s.epochMs != ms) closeEpoch(s);
    s.open = true;
    s.epochMs = ms;
    s.mask |= m.header.sat_mask;
  }
  const bool extLock = m.ExtendedLock();
  const bool hasPr = m.Has(rtcm::MsmDf::kFinePr) || m.Has(rtcm::MsmDf::kFinePrExt);
  const bool hasPhase = m.Has(rtcm::MsmDf::kFinePhase) || m.Has(rtcm::MsmDf::kFinePhExt);
  for (size_t i = 0; i < m.cells_read && i < m.cells.size(); ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    const std::string_view sig = rtcm::MsmSignalCode(m.header.System(), c.signal);
    const std::optional<uint16_t> lock = m.Lock(c);
    const std::optional<uint8_t> half = m.HalfCycle(c);
    const bool invalid = (hasPr && !m.FinePseudorange(c)) || (hasPhase && !m.FinePhaseRange(c));
    onSignal(sys, c.sat, c.signal, sig.empty() ? std::to_string(c.signal) : std::string(sig), *col,
             m.Cnr(c), lock ? *lock : -1, extLock, half && *half, invalid);
  }
}

void PageData::onLegacy(const rtcm::LegacyObservations& o, int64_t ms) {
  const auto col = column(ms);
  if (!col) return;
  const bool glo = o.msg >= 1009;
  const int sys = static_cast<int>(glo ? rtcm::MsmSystem::kGlonass : rtcm::MsmSystem::kGps);
  const bool l2 = o.msg == 1003 || o.msg == 1004 || o.msg == 1011 || o.msg == 1012;
  const bool cnr = o.msg == 1002 || o.msg == 1004 || o.msg == 1010 || o.msg == 1012;
  for (size_t i = 0; i < o.sats_read && i < o.sats.size(); ++i) {
    const rtcm::LegacySat& s = o.sats[i];
    for (int band = 1; band <= (l2 ? 2 : 1); ++band) {
      const uint8_t raw = band == 1 ? s.l1_cnr : s.l2_cnr;
      std::optional<double> c;
      if (cnr && raw != rtcm::LegacySat::kCnrNotGiven) c = raw * 0.25;
      const bool invalid = band == 1 ? s.l1_phr_minus_pr == rtcm::LegacySat::kPhaseInvalid
                                     : s.l2_pr_diff == rtcm::LegacySat::kL2PrDiffInvalid;
      const std::string_view code = o.SignalCode(s, band);
      onSignal(sys, s.sat, 32 + band, code.empty() ? (band == 1 ? "L1" : "L2") : code, *col, c,
               band == 1 ? s.l1_lock : s.l2_lock, false, false, invalid);
    }
  }
}

void PageData::onSignal(int sys, int sat, int slot, std::string_view sig, size_t col,
                        std::optional<double> cnr, int lock, bool extLock, bool half,
                        bool invalid) {
  SignalRow* row = nullptr;
  size_t at = 0;
  const bool indexed = sys >= 0 && sys < 8 && sat >= 0 && sat < kSats && slot >= 0 && slot < kSlots;
  if (indexed) {
    at = (static_cast<size_t>(sys) * kSats + static_cast<size_t>(sat)) * kSlots +
         static_cast<size_t>(slot);
    row = bySlot_[at];
  }
  if (!row) {
    row = &signals_[SignalKey(sys, sat, std::string(sig))];
    if (indexed) bySlot_[at] = row;
  }
  SignalRow& r = *row;
  ++r.cells;
  ++At(r.seen, col);
  uint8_t& marks = At(r.marks, col);
  if (cnr) {
    At(r.cnrSum, col) += static_cast<float>(*cnr);
    ++At(r.cnrN, col);
  }
  if (lock >= 0) {
    int& last = extLock ? r.lastLockExt : r.lastLock;
    if (last >= 0 && lock < last) {
      marks |= kMarkSlip;
      ++r.slips;
    }
    last = lock;
  }
  if (half) {
    marks |= kMarkHalf;
    ++r.halfCycles;
  }
  if (invalid) {
    marks |= kMarkInvalid;
    ++r.invalid;
  }
}

void PageData::writeOverview(std::string& out, int64_t nowMs) const {
  const auto& t = summary_.totals();
  out += "\"overview\":{";
  Key(out, "input");
  Text(out, input_);
  Key(out, "live");
  out += live_ ? "true" : "false";
  Key(out, "written");
  Int(out, nowMs);
  Key(out, "bytes");
  Int(out, static_cast<int64_t>(t.bytes));
  Key(out, "frames");
  Int(out, static_cast<int64_t>(t.frames));
  Key(out, "crcFailures");
  Int(out, static_cast<int64_t>(t.crcFailures));
  Key(out, "skippedBytes");
  Int(out, static_cast<int64_t>(t.skippedBytes));
  Key(out, "truncatedBytes");
  Int(out, static_cast<int64_t>(t.truncated ? t.truncatedBytes : 0));
  Key(out, "formats");
  Text(out, summary_.Formats());
  Key(out, "systems");
  Text(out, summary_.Systems());
  if (anyTime_) {
    Key(out, "firstMs");
    Int(out, firstMs_);
    Key(out, "lastMs");
    Int(out, lastMs_);
  }
  Key(out, "stations");
  out += '[';
  for (const auto& [id, st] : summary_.Stations()) {
    if (out.back() != '[') out += ',';
    out += '{';
    Key(out, "id");
    Int(out, id);
    for (int fi = 0; fi < observe::StreamSummary::kFieldCount; ++fi) {
      const auto& field = st.fields[fi];
      if (!field.known) continue;
      const auto fid = static_cast<observe::StreamSummary::FieldId>(fi);
      Key(out, observe::StreamSummary::FieldName(fid));
      Text(out, field.value);
    }
    if (st.fields[observe::StreamSummary::kPosition].known) {
      const gis::GeoPos g = gis::Ecef2Pos(st.x, st.y, st.z);
      Key(out, "lat");
      Num(out, gis::R2D(g.lat), 8);
      Key(out, "lon");
      Num(out, gis::R2D(g.lon), 8);
      Key(out, "height");
      Num(out, g.h, 3);
    }
    out += '}';
  }
  out += ']';
  Key(out, "texts");
  out += '[';
  for (const auto& [station, text] : texts_) {
    if (out.back() != '[') out += ',';
    out += "{\"station\":";
    Int(out, station);
    Key(out, "text");
    Text(out, text);
    out += '}';
  }
  out += ']';
  out += '}';
}

std::string PageData::Json(const PageExtras& extras, int64_t nowMs) const {
  std::string out = "{\"v\":1,";
  writeOverview(out, nowMs);
  const size_t n = columns_;
  Key(out, "columns");
  out += "{\"start\":";
  Int(out, originMs_);
  out += ",\"width\":";
  Int(out, widthMs_);
  out += ",\"n\":";
  Int(out, static_cast<int64_t>(n));
  out += '}';

  Key(out, "messages");
  out += '[';
  for (const auto& [id, m] : msgs_) {
    if (out.back() != '[') out += ',';
    out += "{\"msg\":";
    Int(out, id);
    const observe::StreamSummary::MsgStats* st = summary_.Msg(id);
    // Negative: no interval measured.
    double median = -1;
    if (st) median = st->MedianMs().value_or(-1);
    Key(out, "measured");
    if (median >= 0) {
      Num(out, median / 1000);
    } else {
      out += "null";
    }
    Key(out, "declared");
    if (auto a = announced_.find(id); a != announced_.end()) {
      Num(out, a->second);
    } else {
      out += "null";
    }
    Key(out, "counts");
    IntArray(out, m.counts, n);
    // Gaps: steps longer than one and a half times the usual interval.
    Key(out, "gaps");
    out += '[';
    if (median >= 0) {
      std::vector<std::pair<int64_t, int64_t>> gaps = m.gaps;
      std::sort(gaps.begin(), gaps.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
      for (const auto& [len, start] : gaps) {
        if (static_cast<double>(len) <= 1.5 * median) continue;
        if (out.back() != '[') out += ',';
        out += '[';
        Int(out, start);
        out += ',';
        Int(out, len);
        out += ']';
      }
    }
    out += "]}";
  }
  out += ']';

  Key(out, "systems");
  out += '[';
  for (const auto& [sys, s0] : systems_) {
    const SystemRow& s = s0;
    if (out.back() != '[') out += ',';
    out += "{\"name\":";
    Text(out, kSystems[sys].name);
    // The epoch still open counts too.
    std::vector<uint8_t> lo = s.minSats, hi = s.maxSats;
    if (s.open && s.epochMs >= originMs_) {
      const auto col = static_cast<size_t>((s.epochMs - originMs_) / widthMs_);
      const auto c = static_cast<uint8_t>(std::popcount(s.mask));
      At(lo, col, kNoSats) = std::min(At(lo, col, kNoSats), c);
      uint8_t& h = At(hi, col, kNoSats);
      h = h == kNoSats ? c : std::max(h, c);
    }
    lo.resize(n, kNoSats);
    hi.resize(n, kNoSats);
    auto orNull = [&](const std::vector<uint8_t>& v) {
      out += '[';
      for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        if (v[i] == kNoSats) {
          out += "null";
        } else {
          Int(out, v[i]);
        }
      }
      out += ']';
    };
    Key(out, "min");
    orNull(lo);
    Key(out, "max");
    orNull(hi);
    out += '}';
  }
  out += ']';

  Key(out, "signals");
  out += '[';
  for (const auto& [key, r] : signals_) {
    const auto& [sys, sat, sig] = key;
    if (out.back() != '[') out += ',';
    out += "{\"sys\":";
    Text(out, kSystems[sys].name);
    Key(out, "sat");
    Text(out, rtcm::MsmSatCode(static_cast<rtcm::MsmSystem>(sys), sat));
    Key(out, "sig");
    Text(out, sig);
    Key(out, "cells");
    Int(out, static_cast<int64_t>(r.cells));
    Key(out, "slips");
    Int(out, static_cast<int64_t>(r.slips));
    Key(out, "halfCycles");
    Int(out, static_cast<int64_t>(r.halfCycles));
    Key(out, "invalid");
    Int(out, static_cast<int64_t>(r.invalid));
    // Tracked: runs of columns [first, last] with observations.
    Key(out, "runs");
    out += '[';
    for (size_t i = 0; i < r.seen.size() && i < n;) {
      if (!r.seen[i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < r.seen.size() && j + 1 < n && r.seen[j + 1]) ++j;
      if (out.back() != '[') out += ',';
      out += '[' + std::to_string(i) + ',' + std::to_string(j) + ']';
      i = j + 1;
    }
    out += ']';
    Key(out, "marks");
    out += '[';
    for (size_t i = 0; i < r.marks.size() && i < n; ++i) {
      if (!r.marks[i]) continue;
      if (out.back() != '[') out += ',';
      out += '[' + std::to_string(i) + ',' + std::to_string(r.marks[i]) + ']';
    }
    out += ']';
    // Mean CNR per column in whole dB-Hz, one character each (kCnrDigits[v],
    // 63 for 63 or more; '.' where none came): a fifth of a list of numbers, and
    // the browser reads a string far faster. Empty when the signal had none.
    Key(out, "cnr");
    out += '"';
    const size_t from = out.size();
    bool anyCnr = false;
    for (size_t i = 0; i < n; ++i) {
      const bool has = i < r.cnrN.size() && r.cnrN[i] > 0;
      anyCnr |= has;
      const long v = has ? std::lround(r.cnrSum[i] / static_cast<float>(r.cnrN[i])) : 0;
      out += v > 0 ? kCnrDigits[std::min(v, 63L)] : '.';
    }
    if (!anyCnr) out.resize(from);
    out += "\"}";
  }
  out += ']';

  // The parts that other observers measure.
  Key(out, "extras");
  out += '{';
  Key(out, "sky");
  out += '[';
  for (const SatSky& s : extras.sky) {
    if (out.back() != '[') out += ',';
    out += "{\"sat\":";
    Text(out, s.sat);
    // One point per column at most.
    std::vector<const SkyPoint*> kept;
    std::vector<int64_t> cols;
    for (const SkyPoint& p : s.track) {
      if (!anyTime_) break;
      // A point carries the start of its minute and was made at the minute's
      // first epoch: the input's first minute began before the first column.
      if (p.unixMs + 60000 <= originMs_) continue;
      const int64_t col = std::max<int64_t>(p.unixMs - originMs_, 0) / widthMs_;
      if ((!cols.empty() && col == cols.back()) || col >= static_cast<int64_t>(n)) continue;
      kept.push_back(&p);
      cols.push_back(col);
    }
    auto point = [&](size_t i) {
      if (out.back() != '[') out += ',';
      out += '[';
      Int(out, cols[i]);
      out += ',';
      Num(out, kept[i]->elevationDeg, 1);
      out += ',';
      Num(out, kept[i]->azimuthDeg, 1);
      out += ']';
    };
    Key(out, "track");
    out += '[';
    for (size_t i = 0; i < kept.size(); ++i) point(i);
    out += ']';
    // A slip marks the last point at or before it, each point once.
    Key(out, "slips");
    out += '[';
    size_t next = 0;  // the first point not marked yet
    for (const int64_t ms : s.slipsMs) {
      const auto after = std::upper_bound(
          kept.begin(), kept.end(), ms, [](int64_t t, const SkyPoint* p) { return t < p->unixMs; });
      const auto i = static_cast<size_t>(after - kept.begin());
      if (i == 0 || i - 1 < next) continue;
      point(i - 1);
      next = i;
    }
    out += "]}";
  }
  out += ']';
  Key(out, "multipath");
  out += '[';
  for (const SignalMultipath& m : extras.multipath) {
    if (out.back() != '[') out += ',';
    out += "{\"sat\":";
    Text(out, m.sat);
    Key(out, "sig");
    Text(out, m.signal);
    Key(out, "rms");
    Num(out, m.rmsM, 3);
    out += '}';
  }
  out += ']';
  Key(out, "completeness");
  out += '[';
  for (const SystemCompleteness& c : extras.completeness) {
    if (out.back() != '[') out += ',';
    out += "{\"sys\":";
    Text(out, c.system);
    Key(out, "sig");
    Text(out, c.signal);
    Key(out, "expected");
    Int(out, static_cast<int64_t>(c.expected));
    Key(out, "received");
    Int(out, static_cast<int64_t>(c.received));
    out += '}';
  }
  out += ']';
  // Latency and outages by the time of arrival, not the data's own.
  Key(out, "latency");
  out += '[';
  for (const SystemLatency& l : extras.latency) {
    if (out.back() != '[') out += ',';
    out += "{\"sys\":";
    Text(out, l.system);
    Key(out, "points");
    out += '[';
    for (const LatencyPoint& p : l.points) {
      if (out.back() != '[') out += ',';
      out += '[';
      Int(out, p.unixMs);
      out += ',';
      Num(out, p.seconds, 3);
      out += ']';
    }
    out += "]}";
  }
  out += ']';
  Key(out, "outages");
  out += '[';
  for (const OutageSpan& o : extras.outages) {
    if (out.back() != '[') out += ',';
    out += "{\"msg\":";
    Int(out, o.msg);
    Key(out, "start");
    Int(out, o.startMs);
    Key(out, "end");
    Int(out, o.open ? std::max(nowMs, o.startMs) : o.endMs);
    Key(out, "open");
    out += o.open ? "true" : "false";
    out += '}';
  }
  out += ']';
  Key(out, "checks");
  out += '[';
  for (const CheckVerdict& v : extras.checks) {
    if (out.back() != '[') out += ',';
    out += "{\"text\":";
    Text(out, v.text);
    Key(out, "failed");
    out += v.failed ? "true" : "false";
    Key(out, "measured");
    out += v.measured ? "true" : "false";
    out += '}';
  }
  out += ']';
  Key(out, "skyNote");
  Text(out, extras.skyNote);
  Key(out, "qualityNote");
  Text(out, extras.qualityNote);
  Key(out, "latencyNote");
  Text(out, extras.latencyNote);
  out += "}}";
  return out;
}

}  // namespace html
