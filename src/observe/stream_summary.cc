/*
 * Builds a summary of an RTCM stream from analysis events and writes it as aligned text lines or
 * as JSON. OnEvent totals the bytes, frames, CRC failures, skipped runs and any cut-off tail, and
 * passes each frame to onFrame. onFrame keeps statistics per message number (counts, bytes and the
 * intervals between timed messages) and per system for MSM headers and cells, then hands the frame
 * to onStation for station fields and to onRecord for decoded ephemerides, 1013, 1230, 1029 and
 * 1032 records. Lines and Json only read this state. The median interval from MsgStats::MedianMs
 * feeds the formats string, the gap counts and the 1013 comparison.
 */
#include "observe/stream_summary.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "gis/geodetic.h"
#include "gnss/consts.h"
#include "gnss/msm_header.h"
#include "gnss/rtcm3_raw_buf.h"
#include "gnss/rtcm_time.h"
#include "gnss/station.h"
#include "observe/json_out.h"
#include "util/sprintf.h"

namespace observe {

namespace {

using gnss::NaviSys;

// Systems in the order casters list them.
struct SystemName {
  NaviSys sys;
  const char* name;
};
// The order here sets the row order of the per-GNSS tables in Lines and Json. NavIC has no entry,
// so its MSM numbers are named only by ObservationSystem.
constexpr SystemName kSystems[] = {
    {gnss::NaviSysGPS, "GPS"},    {gnss::NaviSysGLONASS, "GLO"}, {gnss::NaviSysGalileo, "GAL"},
    {gnss::NaviSysBeiDou, "BDS"}, {gnss::NaviSysQZSS, "QZS"},    {gnss::NaviSysSBAS, "SBAS"},
};

// The system of an observation message, legacy ones included; NavIC MSM has no
// system number of ours and is told by its own name.
const char* ObservationSystem(uint16_t msgid) {
  // Legacy GPS, legacy GLONASS and NavIC MSM numbers are tested first. Any other number whose
  // MsgID2NaviSys system is not in kSystems gives nullptr, which callers read as "not an
  // observation message".
  if (msgid >= 1001 && msgid <= 1004) return "GPS";
  if (msgid >= 1009 && msgid <= 1012) return "GLO";
  if (msgid >= 1131 && msgid <= 1137) return "IRN";
  const NaviSys sys = gnss::MsgID2NaviSys(msgid);
  for (const SystemName& s : kSystems) {
    if (s.sys == sys) return s.name;
  }
  return nullptr;
}

// Milliseconds since 1970; the nanoseconds are cut down to whole milliseconds, so sec 10 with nsec
// 1999999 gives 10001.
int64_t UnixMs(const util::Time& t) { return t.sec * 1000 + t.nsec / 1000000; }

// "YYYY-MM-DD hh:mm:ss", with ".mmm" when the time has milliseconds.
std::string TimeText(int64_t ms) {
  // Rounds the seconds down even for negative input, so the fraction stays within 0..999: -1500
  // gives sec -2 and frac 500, while 1500 gives sec 1 and frac 500. %.3d pads the fraction, so
  // frac 5 prints as ".005".
  const int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  const int64_t frac = ms - sec * 1000;
  std::string s = util::DateTimeString2(util::Time::FromUnix(sec));
  if (frac != 0) s += util::Sprintf(".%.3d", frac);
  return s;
}

// Takes a millisecond count and prints seconds with three decimals, e.g. 1500 as "1.500".
std::string Seconds(double ms) { return util::Sprintf("%.3f", ms / 1000.0); }

std::string Quoted(std::string_view s) {
  std::string q;
  util::AppendQuoted(q, s);
  return q;
}

// Pads every column of `rows` to its widest cell, left-aligned where `align`
// has 'l' for the column, right-aligned elsewhere.
std::vector<std::string> Align(const std::vector<std::vector<std::string>>& rows,
                               std::string_view align, const std::string& indent) {
  // Each column's width is its widest cell over all rows; rows may have different lengths. Cells
  // are joined by two spaces. A left-aligned last cell gets no padding, and trailing spaces are
  // cut. With widths 5 and 3 and align "lr", the row {"ab","7"} becomes "ab", three pad spaces,
  // the two-space gap, two pad spaces, then "7".
  std::vector<size_t> w;
  for (const auto& r : rows) {
    if (w.size() < r.size()) w.resize(r.size(), 0);
    for (size_t i = 0; i < r.size(); ++i) w[i] = std::max(w[i], r[i].size());
  }
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string line = indent;
    for (size_t i = 0; i < r.size(); ++i) {
      if (i > 0) line += "  ";
      const std::string pad(w[i] - r[i].size(), ' ');
      if (i >= align.size() || align[i] == 'l') {
        line += r[i];
        if (i + 1 < r.size()) line += pad;
      } else {
        line += pad + r[i];
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

// The satellite mask is read most significant bit first: bit 63 is satellite 1 and bit 0 is
// satellite 64.
std::string SatList(NaviSys sys, uint64_t mask) {
  std::string s;
  for (int id = 1; id <= 64; ++id) {
    if (((mask >> (64 - id)) & 1u) == 0) continue;
    if (!s.empty()) s += ' ';
    s += gnss::GetPrnStrCode(static_cast<uint8_t>(id), sys);
  }
  return s;
}

// Signal ID 1 is bit 31 of the mask. GetSignCode takes the zero-based index id-1. An ID with no
// code prints as its number in parentheses.
std::string SigList(NaviSys sys, uint32_t mask) {
  std::string s;
  for (int id = 1; id <= 32; ++id) {
    if (((mask >> (32 - id)) & 1u) == 0) continue;
    if (!s.empty()) s += ' ';
    const std::string_view code = gnss::GetSignCode(sys, id - 1);
    if (code.empty()) {
      s += util::Sprintf("(%d)", id);  // a signal ID without a code in the table
    } else {
      s += code;
    }
  }
  return s;
}

// Counts the cells of `msm` with a pseudorange or a phase by signal: a value
// needs the satellite's rough range and one fine value.
void CountValues(StreamSummary::SystemStats& s, const rtcm::MsmObservations& msm) {
  // Marking the system decoded makes SigValueList and Json report counts per signal instead of the
  // bare mask. rough[i] tells whether satellite i has a rough range, which every counted cell
  // needs.
  s.decoded = true;
  std::array<bool, rtcm::MsmObservations::kMaxSats> rough{};
  for (size_t i = 0; i < msm.sats_read; ++i) rough[i] = msm.RoughRange(msm.sats[i]).has_value();
  // The fine fields' invalid markers, as FinePseudorange and FinePhaseRange read them.
  using rtcm::MsmCell;
  using rtcm::MsmDf;
  // The standard and extended fine fields use different invalid markers, so the code checks which
  // of them this MSM type carries and compares each against its own marker. A cell counts if any
  // present field holds a valid value, its signal is 1..32, and its satellite has a rough range.
  const bool pr = msm.Has(MsmDf::kFinePr), prExt = msm.Has(MsmDf::kFinePrExt);
  const bool ph = msm.Has(MsmDf::kFinePhase), phExt = msm.Has(MsmDf::kFinePhExt);
  for (size_t i = 0; i < msm.cells_read; ++i) {
    const MsmCell& c = msm.cells[i];
    const bool value = (pr && c.fine_pr != MsmCell::kFinePrInvalid) ||
                       (prExt && c.fine_pr != MsmCell::kFinePrExtInvalid) ||
                       (ph && c.fine_phase != MsmCell::kFinePhaseInvalid) ||
                       (phExt && c.fine_phase != MsmCell::kFinePhExtInvalid);
    if (value && c.signal >= 1 && c.signal <= 32 && rough[c.sat_index]) {
      ++s.sigValues[c.signal - 1u];
    }
  }
}

// "1C 540, 2P 540; no values: 1P 2C": the signals that carried a value, with
// the cells that did, and apart those of the mask that never did.
std::string SigValueList(NaviSys sys, const StreamSummary::SystemStats& s) {
  // Without decoded cells, only the signal mask is known. Otherwise each signal with values is
  // listed with its count, and signals in the mask that never had a value are gathered after "no
  // values". A signal with values but outside the mask is still listed.
  if (!s.decoded) return SigList(sys, s.sigMask);
  std::string with;
  uint32_t without = 0;
  for (int id = 1; id <= 32; ++id) {
    const uint64_t n = s.sigValues[static_cast<size_t>(id - 1)];
    if (n == 0) {
      without |= s.sigMask & (1u << (32 - id));
      continue;
    }
    if (!with.empty()) with += ", ";
    with += SigList(sys, 1u << (32 - id)) + " " + std::to_string(n);
  }
  if (without == 0) return with;
  return (with.empty() ? "" : with + "; ") + "no values: " + SigList(sys, without);
}

}  // namespace

// kNames is indexed by FieldId, so its order must follow the FieldId values; an id at or beyond
// kFieldCount gives "?".
const char* StreamSummary::FieldName(FieldId id) {
  static const char* const kNames[] = {
      "position",       "antenna height", "antenna descriptor", "antenna setup ID",
      "antenna serial", "receiver type",  "receiver firmware",  "receiver serial",
  };
  return id < kFieldCount ? kNames[id] : "?";
}

// Sums the counts of all recorded positive steps, i.e. the number of intervals measured.
uint64_t StreamSummary::MsgStats::IntervalCount() const {
  uint64_t n = 0;
  for (const auto& [ms, c] : intervals) n += c;
  return n;
}

// intervals maps each step in ms to how often it occurred, in ascending order. The loop walks the
// running counts to find the steps at the two middle positions. With {1000:3, 2000:1}: n=4, lo=1,
// hi=2, and both fall in the first entry, so the median is 1000. With {1000:1, 5000:1}: lo=0 falls
// in 1000 and hi=1 in 5000, so the median is 3000. hi is below n, so both are always found.
std::optional<double> StreamSummary::MsgStats::MedianMs() const {
  const uint64_t n = IntervalCount();
  if (n == 0) return std::nullopt;
  // The two middle positions (equal when n is odd).
  const uint64_t lo = (n - 1) / 2;
  const uint64_t hi = n / 2;
  std::optional<int64_t> a, b;
  uint64_t seen = 0;
  for (const auto& [ms, c] : intervals) {
    if (!a && lo < seen + c) a = ms;
    if (!b && hi < seen + c) b = ms;
    if (a && b) break;
    seen += c;
  }
  return (static_cast<double>(*a) + static_cast<double>(*b)) / 2.0;
}

// Counts intervals longer than 1.5 times the median. It walks from the largest step down and stops
// at the first that is not longer. With a median of 1000 ms, a 1501 ms step is a gap and a 1500 ms
// step is not. No intervals means no gaps.
uint64_t StreamSummary::MsgStats::Gaps() const {
  const std::optional<double> med = MedianMs();
  if (!med) return 0;
  uint64_t n = 0;
  for (auto it = intervals.rbegin(); it != intervals.rend(); ++it) {
    if (static_cast<double>(it->first) <= 1.5 * *med) break;
    n += it->second;
  }
  return n;
}

// The byte total is built from frames, skipped runs and the truncated tail. CRC errors are left
// out of it because their bytes are reported again.
void StreamSummary::OnEvent(const gnss::AnalysisEvent& e) {
  switch (e.kind) {
    case gnss::EventKind::kFrame:
      totals_.bytes += e.length;
      ++totals_.frames;
      totals_.frameBytes += e.length;
      onFrame(e, *e.frame);
      break;
    case gnss::EventKind::kCrcError:
      // Its bytes are told again as skipped (or inside a frame found in them).
      ++totals_.crcFailures;
      // Only the first kCrcOffsetsKept offsets are stored; the failure count keeps rising past
      // that, and Lines says "the first at offsets" when they differ.
      if (totals_.crcOffsets.size() < kCrcOffsetsKept) totals_.crcOffsets.push_back(e.offset);
      break;
    case gnss::EventKind::kSkipped:
      totals_.bytes += e.length;
      totals_.skippedBytes += e.length;
      ++totals_.skippedRuns;
      break;
    case gnss::EventKind::kTruncated:
      totals_.bytes += e.length;
      totals_.truncated = true;
      // A later truncation event overwrites the earlier one's offset and lengths.
      totals_.truncatedOffset = e.offset;
      totals_.truncatedBytes = e.length;
      totals_.truncatedDeclared = e.declaredLength;
      break;
  }
}

void StreamSummary::onFrame(const gnss::AnalysisEvent& e, const gnss::FrameInfo& f) {
  const gnss::RtcmRawMsmHeader* h = f.msmHeader;
  // MSM4 and MSM7 set the flag even when their own time is out of range, which lets later non-MSM
  // frames count as timed.
  const bool timeSetter = gnss::RtcmIsMsm4(f.msgid) || gnss::RtcmIsMsm7(f.msgid);
  if (timeSetter) seenTimedMsm_ = true;
  // MSM messages carry their own time (none when it is out of range); the
  // others take the report's (that of the last MSM4/MSM7), which exists only
  // once one has come.
  const bool timed = h != nullptr ? !f.timeOutOfRange : seenTimedMsm_;
  // ms is only read when timed; the 0 is never stored.
  const int64_t ms = timed ? UnixMs(f.time) : 0;

  // Slots are indexed by the low 12 bits of the message number (0..4095) and created on first use.
  // The output loops walk them in number order and skip empty slots.
  std::unique_ptr<MsgStats>& slot = msgs_[f.msgid & 0xFFF];
  if (!slot) slot = std::make_unique<MsgStats>();
  MsgStats& m = *slot;
  ++m.count;
  m.bytes += e.length;
  if (timed) {
    // The first timed message only sets firstMs. A repeated time, such as several messages of one
    // epoch, adds no interval. A negative step counts as a back step, not an interval, and lastMs
    // still moves to the earlier time. Times 0, 1000, 1000, 2000 give intervals {1000:2}.
    if (m.timed == 0) {
      m.firstMs = ms;
    } else if (ms != m.lastMs) {
      const int64_t step = ms - m.lastMs;
      if (step > 0) {
        ++m.intervals[step];
        // Strictly greater, so among equal longest steps the first is kept, together with the time
        // it followed.
        if (step > m.longestMs) {
          m.longestMs = step;
          m.longestAfterMs = m.lastMs;
        }
      } else {
        ++m.backSteps;
      }
    }
    ++m.timed;
    m.lastMs = ms;
  }

  // A new epoch of a system is counted when an MSM with cells and an in-range time brings a TOW
  // different from that system's last one. Several MSM messages of one epoch therefore count once.
  // Only the last TOW is compared, so TOWs that alternate count at every change.
  if (h != nullptr && h->NaviSys != gnss::NaviSysNone && h->NaviSys < systems_.size()) {
    SystemStats& s = systems_[h->NaviSys];
    const uint32_t tow = h->GetTOW();
    if (h->CellN > 0 && !f.timeOutOfRange && (s.epochs == 0 || tow != s.lastTow)) {
      if (s.epochs == 0) s.firstTow = tow;
      ++s.epochs;
      s.lastTow = tow;
    }
    // Messages and masks are counted even for headers with no cells or an out-of-range time.
    s.any = true;
    ++s.messages;
    s.satMask |= h->SatMask;
    s.sigMask |= h->SigMask;
    // Cell values are counted only when the frame decoded to MSM observations.
    if (f.decoded != nullptr) {
      if (const auto* msm = std::get_if<rtcm::MsmObservations>(&f.decoded->record)) {
        CountValues(s, *msm);
      }
    }
  }
  // Station bookkeeping runs for every frame; records are read only when the decode produced one
  // and did not fail.
  onStation(e, f, timed, ms);
  if (f.decoded && !f.decodeFailed) onRecord(f.decoded->record);
}

void StreamSummary::ephemeris(char letter, int64_t sat, uint16_t msgid, int64_t iod, int64_t iod2,
                              bool unhealthy) {
  // Keyed by system letter and satellite. IOD changes compare each message with the previous one
  // of the same satellite, so the first message adds none. The unhealthy flag stays set once any
  // message sets it.
  EphSat& s = eph_[{letter, sat}];
  if (s.count > 0) {
    if (iod != s.iod) ++s.iodChanges;
    if (iod2 != s.iod2) ++s.iod2Changes;
  }
  ++s.count;
  ephMsgs_[letter].insert(msgid);
  s.msgid = msgid;
  s.iod = iod;
  s.iod2 = iod2;
  s.unhealthy = s.unhealthy || unhealthy;
}

void StreamSummary::onRecord(const rtcm::Record& rec) {
  if (const auto* g = std::get_if<rtcm::GpsEphemeris>(&rec)) {
    // Message 1044 arrives as a GPS-layout record and is filed under QZSS ('J'); any nonzero
    // health marks the satellite unhealthy.
    ephemeris(g->msg == 1044 ? 'J' : 'G', g->sat, g->msg, g->iode, g->iodc, g->sv_health != 0);
  } else if (const auto* r = std::get_if<rtcm::GloEphemeris>(&rec)) {
    // Bn's first bit only: real streams set the ln flags for satellites in service.
    ephemeris('R', r->sat, r->msg, static_cast<int64_t>(r->tb), 0, r->bn_msb != 0);
  } else if (const auto* c = std::get_if<rtcm::BdsEphemeris>(&rec)) {
    // BeiDou uses AODE and AODC as its two issue values and sat_h1 as health.
    ephemeris('C', c->sat, c->msg, c->aode, c->aodc, c->sat_h1 != 0);
  } else if (const auto* e = std::get_if<rtcm::GalEphemeris>(&rec)) {
    // Any of the six Galileo health or data-validity fields, if nonzero, marks the satellite
    // unhealthy; iod_nav is the only issue value.
    const bool bad = e->e5a_hs != 0 || e->e5a_dvs != 0 || e->e5b_hs != 0 || e->e5b_dvs != 0 ||
                     e->e1b_hs != 0 || e->e1b_dvs != 0;
    ephemeris('E', e->sat, e->msg, e->iod_nav, 0, bad);
  } else if (const auto* n = std::get_if<rtcm::NavicEphemeris>(&rec)) {
    // NavIC: IODEC is the issue value, and either the L5 or the S flag marks it unhealthy.
    ephemeris('I', n->sat, n->msg, n->iodec, 0, n->l5_flag != 0 || n->s_flag != 0);
  } else if (const auto* p = std::get_if<rtcm::SystemParameters>(&rec)) {
    // Per station, only the latest 1013 is kept, and its announcements are compared later with the
    // measured intervals.
    Announcement& a = announced_[p->station];
    a.last = *p;
    ++a.count;
  } else if (const auto* b = std::get_if<rtcm::GloCodePhaseBias>(&rec)) {
    Biases& st = biases_[b->station];
    // A change means the mask, the biases or the indicator differs from the previous 1230 of the
    // same station.
    if (st.count > 0 &&
        (st.last.mask != b->mask || st.last.bias != b->bias || st.last.indicator != b->indicator)) {
      ++st.changes;
    }
    st.last = *b;
    ++st.count;
  } else if (const auto* t = std::get_if<rtcm::TextMessage>(&rec)) {
    // Texts are matched by station and exact content with a linear search. A repeat only raises
    // its count, so the time kept is that of the first. New texts beyond kTextsKept are only
    // counted.
    for (Text& kept : texts_) {
      if (kept.station == t->station && kept.text == t->text) {
        ++kept.count;
        return;
      }
    }
    if (texts_.size() < kTextsKept) {
      texts_.push_back(Text{t->station, t->mjd, t->seconds_of_day, t->text, 1});
    } else {
      ++textsMore_;
    }
  } else if (const auto* ps = std::get_if<rtcm::PhysicalStation>(&rec)) {
    // Keyed by reference station and physical station; a change means any coordinate differs from
    // the previous 1032 of that pair.
    Position& pos = physical_[{ps->station, ps->physical_station}];
    if (pos.count > 0 && (pos.x != ps->x || pos.y != ps->y || pos.z != ps->z)) ++pos.changes;
    pos.x = ps->x;
    pos.y = ps->y;
    pos.z = ps->z;
    pos.itrf = ps->itrf_year;
    ++pos.count;
  }
}

void StreamSummary::setField(Station& st, FieldId id, std::string value,
                             const gnss::AnalysisEvent& e, uint16_t msgid, bool timed, int64_t ms) {
  // A change is logged only when the field was already known and the new text differs. changeCount
  // counts every change, and only the first kChangesKept are stored with their time, offset and
  // message.
  Field& fld = st.fields[id];
  if (fld.known && fld.value != value) {
    ++st.changeCount;
    if (st.changes.size() < kChangesKept) {
      st.changes.push_back(Change{ms, timed, e.offset, msgid, id, fld.value, value});
    }
  }
  fld.known = true;
  fld.value = std::move(value);
  fld.msgid = msgid;
}

void StreamSummary::onStation(const gnss::AnalysisEvent& e, const gnss::FrameInfo& f, bool timed,
                              int64_t ms) {
  // Later assignments win, so the MSM header's station ID takes precedence over the descriptor's,
  // which takes precedence over the station record's.
  std::optional<uint16_t> staid;
  if (f.station) staid = f.station->StaID;
  if (f.descriptor) staid = f.descriptor->StaID;
  if (f.msmHeader) staid = f.msmHeader->StaID;
  if (!staid) return;
  Station& st = stations_[*staid];
  ++st.messages;
  // Message counts and times are taken before the decodeFailed check, so a message that was cut
  // short still counts.
  if (timed) {
    if (!st.timed) st.firstMs = ms;
    st.timed = true;
    st.lastMs = ms;
  }
  const uint16_t a = f.msgid;
  if (f.decodeFailed) return;  // a message cut short states nothing reliable
  if (const gnss::GnssStation* s = f.station) {
    st.x = s->X;
    st.y = s->Y;
    st.z = s->Z;
    st.itrf = s->ItrfYear;
    st.indicators = s->NaviIndicatorText();
    // Changes are judged on this four-decimal text, so coordinates that round to the same text
    // count as unchanged.
    setField(st, kPosition, util::Sprintf("%.4f %.4f %.4f", s->X, s->Y, s->Z), e, a, timed, ms);
    // Only 1006 carries the antenna height.
    if (a == 1006) {
      setField(st, kAntennaHeight, util::Sprintf("%.4f", s->AntennaHeight), e, a, timed, ms);
    }
  }
  if (const gnss::Gnss1033Rec* d = f.descriptor) {
    setField(st, kAntennaDescriptor, d->AntennaDescriptor, e, a, timed, ms);
    setField(st, kAntennaSetupId, util::Sprintf("%d", d->AntennaSetupID), e, a, timed, ms);
    // The antenna serial is read from every descriptor except 1007; the receiver fields are read
    // only from 1033.
    if (a != 1007) setField(st, kAntennaSerial, d->AntennaSerialNumber, e, a, timed, ms);
    if (a == 1033) {
      setField(st, kReceiverType, d->ReceiverType, e, a, timed, ms);
      setField(st, kReceiverFirmware, d->ReceiverFirmware, e, a, timed, ms);
      setField(st, kReceiverSerial, d->ReceiverSerialNumber, e, a, timed, ms);
    }
  }
}

std::string StreamSummary::Formats() const {
  // Gives text such as "1004(1),1005(10)": each message number, with its median interval rounded
  // to whole seconds and raised to at least 1 (a 200 ms median gives 1). Numbers with no interval
  // get no parentheses.
  std::string s;
  for (size_t id = 0; id < msgs_.size(); ++id) {
    const MsgStats* m = msgs_[id].get();
    if (!m) continue;
    if (!s.empty()) s += ',';
    s += std::to_string(id);
    if (const std::optional<double> med = m->MedianMs()) {
      const long long sec = std::max(1LL, std::llround(*med / 1000.0));
      s += util::Sprintf("(%d)", sec);
    }
  }
  return s;
}

std::string StreamSummary::Systems() const {
  // Gives text such as "GPS+GLO" in this fixed order, naming only systems that had an observation
  // message, legacy or MSM.
  static const char* const kOrder[] = {"GPS", "GLO", "GAL", "BDS", "QZS", "SBAS", "IRN"};
  bool have[std::size(kOrder)] = {};
  for (size_t id = 0; id < msgs_.size(); ++id) {
    if (!msgs_[id]) continue;
    const char* name = ObservationSystem(static_cast<uint16_t>(id));
    for (size_t k = 0; name != nullptr && k < std::size(kOrder); ++k) {
      if (std::string_view(name) == kOrder[k]) have[k] = true;
    }
  }
  std::string s;
  for (size_t k = 0; k < std::size(kOrder); ++k) {
    if (!have[k]) continue;
    if (!s.empty()) s += '+';
    s += kOrder[k];
  }
  return s;
}

std::vector<std::string> StreamSummary::Lines() const {
  std::vector<std::string> out;
  const Totals& t = totals_;
  out.push_back(util::Sprintf("summary: %d bytes read", t.bytes));
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"good frames", util::Sprintf("%d (%d bytes)", t.frames, t.frameBytes)});
  std::string crc = std::to_string(t.crcFailures);
  if (t.crcFailures > 0) {
    // The wording tells whether the listed offsets are all the failures or only the first ones.
    crc += t.crcFailures > t.crcOffsets.size() ? ", the first at offsets " : " at offsets ";
    for (size_t i = 0; i < t.crcOffsets.size(); ++i) {
      if (i > 0) crc += ", ";
      crc += std::to_string(t.crcOffsets[i]);
    }
  }
  rows.push_back({"CRC failures", crc});
  rows.push_back(
      {"skipped bytes", util::Sprintf("%d in %d run%s (bytes outside good frames)", t.skippedBytes,
                                      t.skippedRuns, t.skippedRuns == 1 ? "" : "s")});
  if (t.truncated) {
    std::string tail = util::Sprintf("at offset %d, %d bytes", t.truncatedOffset, t.truncatedBytes);
    // The declared length is shown only when it is nonzero.
    if (t.truncatedDeclared > 0) tail += util::Sprintf(" of %d", t.truncatedDeclared);
    rows.push_back({"incomplete frame", tail});
  } else {
    rows.push_back({"incomplete frame", "none"});
  }
  for (auto& l : Align(rows, "ll", "  ")) out.push_back(std::move(l));

  out.push_back(
      "messages (times: GPS time of week, following the data from the week of -rtcm-start, "
      "on the UTC calendar; intervals in s):");
  rows.clear();
  rows.push_back(
      {"msg", "count", "bytes", "first", "last", "median", "min", "max", "gaps", "longest gap"});
  for (size_t id = 0; id < msgs_.size(); ++id) {
    const MsgStats* m = msgs_[id].get();
    if (!m) continue;
    std::vector<std::string> r = {std::to_string(id), std::to_string(m->count),
                                  std::to_string(m->bytes)};
    // Messages never timed show "-" for their first and last times.
    r.push_back(m->timed ? TimeText(m->firstMs) : "-");
    r.push_back(m->timed ? TimeText(m->lastMs) : "-");
    if (const std::optional<double> med = m->MedianMs()) {
      r.push_back(Seconds(*med));
      // intervals is ordered by step, so its first and last keys are the shortest and longest
      // intervals.
      r.push_back(Seconds(static_cast<double>(m->intervals.begin()->first)));
      r.push_back(Seconds(static_cast<double>(m->intervals.rbegin()->first)));
      const uint64_t gaps = m->Gaps();
      r.push_back(std::to_string(gaps));
      // The longest gap is shown only when some interval was a gap; otherwise longestMs is just
      // the largest ordinary step.
      r.push_back(gaps > 0 ? Seconds(static_cast<double>(m->longestMs)) + " after " +
                                 TimeText(m->longestAfterMs)
                           : "-");
    } else {
      r.insert(r.end(), {"-", "-", "-", "-", "-"});
    }
    // Back steps are appended to whatever the last cell holds, "-" included.
    if (m->backSteps > 0) {
      r.back() += util::Sprintf(" (%d %s back in time)", m->backSteps,
                                m->backSteps == 1 ? "step" : "steps");
    }
    rows.push_back(std::move(r));
  }
  for (auto& l : Align(rows, "rrrllrrrrl", "  ")) out.push_back(std::move(l));

  out.push_back("formats: " + Formats());
  out.push_back("systems: " + Systems());

  rows.clear();
  rows.push_back({"GNSS", "MSM", "epochs", "signals", "satellites"});
  bool anySys = false;
  for (const SystemName& sn : kSystems) {
    const SystemStats& s = systems_[sn.sys];
    if (!s.any) continue;
    anySys = true;
    // The number of bits set in the 64-bit satellite mask is the number of satellites seen for the
    // system.
    const int nsat = std::popcount(s.satMask);
    rows.push_back({sn.name, std::to_string(s.messages), std::to_string(s.epochs),
                    SigValueList(sn.sys, s),
                    util::Sprintf("%d: %s", nsat, SatList(sn.sys, s.satMask))});
  }
  if (anySys) {
    out.push_back("per GNSS (MSM headers):");
    for (auto& l : Align(rows, "lrrll", "  ")) out.push_back(std::move(l));
  }

  for (const auto& [id, st] : stations_) {
    out.push_back(util::Sprintf(
        "station %d: %d messages%s", id, st.messages,
        st.timed ? ", " + TimeText(st.firstMs) + " to " + TimeText(st.lastMs) : std::string()));
    rows.clear();
    const Field& pos = st.fields[kPosition];
    if (pos.known) {
      // The ECEF coordinates are converted to geodetic latitude and longitude (degrees via R2D)
      // and height in metres for display.
      const gis::GeoPos g = gis::Ecef2Pos(st.x, st.y, st.z);
      rows.push_back(
          {"position", util::Sprintf("(%d)", pos.msgid),
           util::Sprintf("ECEF %s m; lat %.9f lon %.9f h %.4f m; ITRF %d; %s", pos.value,
                         gis::R2D(g.lat), gis::R2D(g.lon), g.h, st.itrf,
                         st.indicators.empty() ? std::string("no indicators") : st.indicators)});
    }
    // Position is shown above, so this loop starts at the antenna height. The setup ID and height
    // are numbers and stay unquoted; the height gets " m".
    for (int k = kAntennaHeight; k < kFieldCount; ++k) {
      const Field& fld = st.fields[k];
      if (!fld.known) continue;
      const bool text = k != kAntennaHeight && k != kAntennaSetupId;
      rows.push_back(
          {FieldName(static_cast<FieldId>(k)), util::Sprintf("(%d)", fld.msgid),
           text ? Quoted(fld.value) : (k == kAntennaHeight ? fld.value + " m" : fld.value)});
    }
    for (const Change& c : st.changes) {
      // Position, height and setup ID changes are shown bare; the text fields are quoted so that
      // blanks and empty values are visible.
      const bool text = c.id != kPosition && c.id != kAntennaHeight && c.id != kAntennaSetupId;
      rows.push_back(
          {"change", util::Sprintf("(%d)", c.msgid),
           util::Sprintf("%s at offset %d: %s %s -> %s",
                         c.timed ? TimeText(c.timeMs) : std::string("-"), c.offset, FieldName(c.id),
                         text ? Quoted(c.before) : c.before, text ? Quoted(c.after) : c.after)});
    }
    if (st.changeCount > st.changes.size()) {
      rows.push_back(
          {"change", "", util::Sprintf("%d more not shown", st.changeCount - st.changes.size())});
    }
    for (auto& l : Align(rows, "lll", "  ")) out.push_back(std::move(l));
  }
  decodedLines(out);
  return out;
}

void StreamSummary::decodedLines(std::vector<std::string>& out) const {
  // Observation messages per GNSS, by the numbers seen.
  struct Obs {
    const char* name;
    std::string msm, legacy;
  };
  Obs obs[] = {{"GPS", {}, {}}, {"GLO", {}, {}},  {"GAL", {}, {}}, {"BDS", {}, {}},
               {"QZS", {}, {}}, {"SBAS", {}, {}}, {"IRN", {}, {}}};
  for (size_t id = 0; id < msgs_.size(); ++id) {
    if (!msgs_[id]) continue;
    const auto msgid = static_cast<uint16_t>(id);
    const char* name = ObservationSystem(msgid);
    if (name == nullptr) continue;
    for (Obs& o : obs) {
      if (std::string_view(o.name) != name) continue;
      // Numbers below 1070 are legacy messages. For MSM, (id-1)%10+1 gives the MSM type: 1077
      // gives 7 and 1131 gives 1.
      std::string& list = msgid < 1070 ? o.legacy : o.msm;
      if (!list.empty()) list += ' ';
      list += std::to_string(id);
      if (msgid >= 1070) list += util::Sprintf(" (MSM%d)", (id - 1) % 10 + 1);
    }
  }
  std::vector<std::vector<std::string>> rows = {{"GNSS", "MSM", "legacy"}};
  for (const Obs& o : obs) {
    if (!o.msm.empty() || !o.legacy.empty())
      rows.push_back({o.name, o.msm.empty() ? "-" : o.msm, o.legacy.empty() ? "-" : o.legacy});
  }
  if (rows.size() > 1) {
    out.push_back("observation messages per GNSS:");
    for (auto& l : Align(rows, "lll", "  ")) out.push_back(std::move(l));
  }

  // Ephemerides per GNSS.
  struct EphSys {
    char letter;
    const char* name;
    const char* iod;
    const char* iod2;
  };
  // Labels for each system's issue-of-data values; GLONASS, Galileo and NavIC have only one, so
  // iod2 changes are not printed for them.
  static constexpr EphSys kEph[] = {
      {'G', "GPS", "IODE", "IODC"}, {'R', "GLO", "tb", nullptr},  {'E', "GAL", "IODnav", nullptr},
      {'C', "BDS", "AODE", "AODC"}, {'J', "QZS", "IODE", "IODC"}, {'I', "IRN", "IODEC", nullptr},
  };
  rows = {{"GNSS", "msg", "satellites", "per satellite", "changes", "unhealthy"}};
  for (const EphSys& sys : kEph) {
    uint64_t sats = 0, least = 0, most = 0, changes = 0, changes2 = 0;
    std::string msgsSeen, unhealthy;
    for (const auto& [key, s] : eph_) {
      if (key.first != sys.letter) continue;
      // least and most are the fewest and most messages any one satellite of the system had; they
      // print as one number when equal.
      least = sats == 0 ? s.count : std::min(least, s.count);
      most = std::max(most, s.count);
      ++sats;
      changes += s.iodChanges;
      changes2 += s.iod2Changes;

      if (s.unhealthy) {
        if (!unhealthy.empty()) unhealthy += ' ';
        unhealthy += util::Sprintf("%c%02d", sys.letter, key.second);
      }
    }
    if (sats == 0) continue;
    // at() finds the letter because every eph_ entry is created together with an ephMsgs_ insert
    // for the same letter in ephemeris().
    for (const uint16_t m : ephMsgs_.at(sys.letter))
      msgsSeen += (msgsSeen.empty() ? "" : " ") + std::to_string(m);
    std::string ch = util::Sprintf("%s %d", sys.iod, changes);
    if (sys.iod2) ch += util::Sprintf(", %s %d", sys.iod2, changes2);
    rows.push_back({sys.name, msgsSeen, std::to_string(sats),
                    least == most ? std::to_string(least) : util::Sprintf("%d to %d", least, most),
                    ch, unhealthy.empty() ? "-" : unhealthy});
  }
  if (rows.size() > 1) {
    out.push_back(
        "ephemerides (satellites with one, messages per satellite, changes of the issue of "
        "data, satellites flagged unhealthy):");
    for (auto& l : Align(rows, "llrlll", "  ")) out.push_back(std::move(l));
  }

  // 1013: what each station announces beside what came.
  for (const auto& [station, a] : announced_) {
    const std::string head =
        util::Sprintf("1013 of station %d: %d message%s, leap seconds %d", station, a.count,
                      a.count == 1 ? "" : "s", a.last.leap_seconds);
    // The table is built from the last 1013 of the station only.
    if (a.last.announced_read == 0) {
      out.push_back(head + "; announces no messages");
      continue;
    }
    out.push_back(head + "; announced against measured (median of the whole input, s):");
    rows = {{"msg", "sync", "announced", "measured", "count"}};
    for (size_t i = 0; i < a.last.announced_read; ++i) {
      const rtcm::SystemParameters::Announced& m = a.last.announced[i];
      // Msg looks up the measured statistics of the announced number; a message never received
      // shows "-" and count 0.
      const MsgStats* got = Msg(m.msg);
      const std::optional<double> med = got ? got->MedianMs() : std::nullopt;
      rows.push_back({std::to_string(m.msg), std::to_string(m.sync),
                      util::Sprintf("%.1f", m.interval), med ? Seconds(*med) : "-",
                      got ? std::to_string(got->count) : "0"});
    }
    for (auto& l : Align(rows, "rrrrr", "  ")) out.push_back(std::move(l));
  }

  // 1230.
  for (const auto& [station, b] : biases_) {
    std::string v;
    // Four signals; mask bit 3 belongs to the first and bit 0 to the last. A bias counts 0.02 m
    // per unit, so 50 prints as 1.00 m; a signal whose bit is clear shows "-".
    for (size_t i = 0; i < 4; ++i) {
      v += util::Sprintf("%s%s ", i == 0 ? "" : ", ", rtcm::GloCodePhaseBias::kSignals[i]);
      v += ((b.last.mask >> (3 - i)) & 1u) ? util::Sprintf("%.2f m", b.last.bias[i] * 0.02) : "-";
    }
    out.push_back(util::Sprintf("1230 of station %d: %d message%s, %d change%s; aligned %d; %s",
                                station, b.count, b.count == 1 ? "" : "s", b.changes,
                                b.changes == 1 ? "" : "s", b.last.indicator, v));
  }

  // 1029.
  if (!texts_.empty()) {
    out.push_back("1029 texts (station, UTC time of the first, times received):");
    rows.clear();
    for (const Text& t : texts_) {
      // MJD 40587 is 1970-01-01, so mjd 40588 with 3600 seconds of day gives 90000 s since 1970.
      const int64_t unix = (static_cast<int64_t>(t.mjd) - 40587) * 86400 + t.seconds;
      rows.push_back({std::to_string(t.station), util::DateTimeString2(util::Time::FromUnix(unix)),
                      util::Sprintf("x%d", t.count), Quoted(t.text)});
    }
    if (textsMore_ > 0)
      rows.push_back({"", "", "", util::Sprintf("%d more not shown", textsMore_)});
    for (auto& l : Align(rows, "rlrl", "  ")) out.push_back(std::move(l));
  }

  // 1032.
  for (const auto& [key, p] : physical_) {
    // One line per reference and physical station pair, with the last coordinates, also shown as
    // geodetic latitude, longitude and height.
    const gis::GeoPos g = gis::Ecef2Pos(p.x, p.y, p.z);
    out.push_back(util::Sprintf(
        "1032 of station %d, physical station %d: %d message%s, %d change%s; ECEF %.4f %.4f %.4f "
        "m; "
        "lat %.9f lon %.9f h %.4f m; ITRF %d",
        key.first, key.second, p.count, p.count == 1 ? "" : "s", p.changes,
        p.changes == 1 ? "" : "s", p.x, p.y, p.z, gis::R2D(g.lat), gis::R2D(g.lon), g.h, p.itrf));
  }
}

namespace {

void JsonText(JsonOut& out, std::string_view key, std::string_view v) {
  // Room is asked for six output bytes per character of the value, plus the key and a few
  // separators.
  out.Room(6 * v.size() + key.size() + 8);
  out.Key(key);
  out.Str(v);
}

void JsonCount(JsonOut& out, std::string_view key, uint64_t v) {
  out.Room(key.size() + 32);
  out.Key(key);
  out.U64(v);
}

void JsonSeconds(JsonOut& out, std::string_view key, double ms) {
  out.Room(key.size() + 40);
  out.Key(key);
  out.Fixed(ms / 1000.0, 3);
}

}  // namespace

// Writes the same totals, message, GNSS and station data as Lines, under snake_case keys, with
// times as TimeText strings and intervals in seconds.
void StreamSummary::Json(JsonOut& out) const {
  const Totals& t = totals_;
  JsonCount(out, "bytes", t.bytes);
  JsonCount(out, "frames", t.frames);
  JsonCount(out, "frame_bytes", t.frameBytes);
  JsonCount(out, "crc_failures", t.crcFailures);
  out.Room(32 + 24 * t.crcOffsets.size());
  out.Key("crc_offsets");
  out.Char('[');
  for (size_t i = 0; i < t.crcOffsets.size(); ++i) {
    if (i > 0) out.Char(',');
    out.U64(t.crcOffsets[i]);
  }
  out.Char(']');
  JsonCount(out, "skipped_bytes", t.skippedBytes);
  JsonCount(out, "skipped_runs", t.skippedRuns);
  out.Room(128);
  out.Key("incomplete");
  if (t.truncated) {
    out.Raw("{\"offset\":");
    out.U64(t.truncatedOffset);
    out.Key("bytes");
    out.U64(t.truncatedBytes);
    out.Key("declared");
    // "declared" is null when no declared length above zero was recorded.
    if (t.truncatedDeclared > 0) {
      out.U64(t.truncatedDeclared);
    } else {
      out.Null();
    }
    out.Char('}');
  } else {
    out.Null();
  }
  out.Room(32);
  out.Key("messages");
  out.Char('[');
  bool first = true;
  for (size_t id = 0; id < msgs_.size(); ++id) {
    const MsgStats* m = msgs_[id].get();
    if (!m) continue;
    out.Room(64);
    if (!first) out.Char(',');
    first = false;
    out.Raw("{\"msg\":");
    out.U64(id);
    JsonCount(out, "count", m->count);
    JsonCount(out, "bytes", m->bytes);
    if (m->timed) {
      JsonText(out, "first", TimeText(m->firstMs));
      JsonText(out, "last", TimeText(m->lastMs));
    }
    // The interval keys are written only when the message has at least one interval, so a key
    // missing from the object means no interval was measured.
    if (const std::optional<double> med = m->MedianMs()) {
      JsonSeconds(out, "median_s", *med);
      JsonSeconds(out, "min_s", static_cast<double>(m->intervals.begin()->first));
      JsonSeconds(out, "max_s", static_cast<double>(m->intervals.rbegin()->first));
      JsonCount(out, "gaps", m->Gaps());
      if (m->Gaps() > 0) {
        JsonSeconds(out, "longest_gap_s", static_cast<double>(m->longestMs));
        JsonText(out, "longest_gap_after", TimeText(m->longestAfterMs));
      }
    }
    JsonCount(out, "back_steps", m->backSteps);
    out.Room(4);
    out.Char('}');
  }
  out.Room(4);
  out.Char(']');
  JsonText(out, "formats", Formats());
  JsonText(out, "systems", Systems());
  out.Room(32);
  out.Key("gnss");
  out.Char('[');
  first = true;
  for (const SystemName& sn : kSystems) {
    const SystemStats& s = systems_[sn.sys];
    if (!s.any) continue;
    out.Room(64);
    if (!first) out.Char(',');
    first = false;
    out.Raw("{\"gnss\":\"");
    out.Raw(sn.name);
    out.Char('"');
    JsonCount(out, "messages", s.messages);
    JsonCount(out, "epochs", s.epochs);
    // "signals" is the plain mask list. "signal_values" maps each signal code, taken from the mask
    // or from those with values, to its cell count, and stays empty when no cells were decoded.
    JsonText(out, "signals", SigList(sn.sys, s.sigMask));
    out.Room(32);
    out.Key("signal_values");
    out.Char('{');
    bool firstSig = true;
    for (int id = 1; id <= 32 && s.decoded; ++id) {
      if ((s.sigMask & (1u << (32 - id))) == 0 && s.sigValues[id - 1u] == 0) continue;
      out.Room(64);
      if (!firstSig) out.Char(',');
      firstSig = false;
      out.Str(SigList(sn.sys, 1u << (32 - id)));
      out.Char(':');
      out.U64(s.sigValues[id - 1u]);
    }
    out.Char('}');
    JsonText(out, "satellites", SatList(sn.sys, s.satMask));
    out.Room(4);
    out.Char('}');
  }
  out.Room(32);
  // This closes the "gnss" array, before the "stations" array opens.
  out.Char(']');
  out.Key("stations");
  out.Char('[');
  first = true;
  for (const auto& [id, st] : stations_) {
    out.Room(64);
    if (!first) out.Char(',');
    first = false;
    out.Raw("{\"station\":");
    out.U64(id);
    JsonCount(out, "messages", st.messages);
    if (st.timed) {
      JsonText(out, "first", TimeText(st.firstMs));
      JsonText(out, "last", TimeText(st.lastMs));
    }
    for (int k = kPosition; k < kFieldCount; ++k) {
      const Field& fld = st.fields[k];
      if (!fld.known) continue;
      // Keys come from FieldName with spaces turned to underscores, e.g. "antenna_height". The
      // position value is the four-decimal ECEF text.
      std::string key = FieldName(static_cast<FieldId>(k));
      std::replace(key.begin(), key.end(), ' ', '_');
      JsonText(out, key, fld.value);
    }
    if (st.fields[kPosition].known) {
      // Geodetic coordinates are written only for stations whose position is known.
      const gis::GeoPos g = gis::Ecef2Pos(st.x, st.y, st.z);
      out.Room(128);
      out.Key("lat");
      out.Fixed(gis::R2D(g.lat), 9);
      out.Key("lon");
      out.Fixed(gis::R2D(g.lon), 9);
      out.Key("height");
      out.Fixed(g.h, 4);
      out.Key("itrf");
      out.I64(st.itrf);
    }
    JsonCount(out, "changes", st.changeCount);
    out.Room(4);
    out.Char('}');
  }
  out.Room(4);
  out.Char(']');
}

}  // namespace observe
