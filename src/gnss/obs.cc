#include "gnss/obs.h"

#include <cstring>
#include <string_view>

#include "gnss/consts.h"
#include "gnss/msm_header.h"
#include "gnss/rtcm_time.h"
#include "util/fault.h"
#include "util/fixed_text.h"
#include "util/free_list.h"
#include "util/sprintf.h"

namespace gnss {

namespace {

constexpr std::string_view kBlankField = "              ";  // 14 spaces

char* Put(char* p, std::string_view t) {
  std::memcpy(p, t.data(), t.size());
  return p + t.size();
}

// Blanks from `end` up to `start` + `width`.
char* PadTo(char* start, char* end, size_t width) {
  while (static_cast<size_t>(end - start) < width) *end++ = ' ';
  return end;
}

// "(%.4f)" filled to 14.
char* PutParenFixed(char* p, double x) {
  char* const start = p;
  *p++ = '(';
  p = util::PutFixed(p, x, 4);
  *p++ = ')';
  return PadTo(start, p, 14);
}

// "%.3f" right-aligned in 13 and a blank; 14 blanks for 0.
char* PutRinexFormatFloat(char* p, double x) {
  if (x == 0) return Put(p, kBlankField);
  char* const end = util::PutFixed(p, x, 3);
  const size_t len = static_cast<size_t>(end - p);
  size_t pad = len < 13 ? 13 - len : 0;
  if (pad > 0) {
    for (size_t i = len; i-- > 0;) p[i + pad] = p[i];
    for (size_t i = 0; i < pad; ++i) p[i] = ' ';
  }
  p += pad + len;
  *p++ = ' ';
  return p;
}

// Room for one signal's fields after its code: five numbers of at most
// kFixedBufSize characters with their padding, two integers, tabs.
constexpr size_t kSignalRoom = 6 * util::kFixedBufSize + 64;

// Writes the numbers of a signal's columns. Each is written backward to end at
// the middle of a scratch area whose next 16 bytes are blanks, and moved into
// place with its padding by one fixed-size copy: no length is counted before
// writing and no blank is put one at a time. The rare number that does not fit
// (too long, not finite, beyond 64-bit digits) takes the general path.
class ColumnWriter {
 public:
  ColumnWriter() { std::memset(scratch_, ' ', sizeof scratch_); }

  // As PutRinexFormatFloat.
  char* RinexFloat(char* p, double x) {
    if (x == 0) return Put(p, kBlankField);
    std::memset(mid() - 16, ' ', 16);
    const char* s = util::PutFixedBackward<3>(mid(), x);
    if (s == nullptr || mid() - s > 13) return PutRinexFormatFloat(p, x);
    std::memcpy(p, mid() - 13, 16);
    return p + 14;
  }
  // As PutParenFixed.
  char* ParenFixed4(char* p, double x) {
    char* const close = mid() - 1;
    *close = ')';
    char* s = util::PutFixedBackward<4>(close, x);
    if (s == nullptr) return PutParenFixed(p, x);
    *--s = '(';
    return left(p, s, 14);
  }
  // v left-aligned in `width`.
  char* LeftUint(char* p, uint64_t v, size_t width) {
    return left(p, util::PutUintBackward(mid(), v), width);
  }
  // "%.2f" left-aligned in `width`.
  char* LeftFixed2(char* p, double x, size_t width) {
    const char* s = util::PutFixedBackward<2>(mid(), x);
    if (s == nullptr) return PadTo(p, util::PutFixed(p, x, 2), width);
    return left(p, s, width);
  }
  // "%.4f", unpadded.
  void AppendFixed4(std::string& out, double x) {
    const char* s = util::PutFixedBackward<4>(mid(), x);
    if (s == nullptr) {
      util::AppendFixed(out, x, 4);
      return;
    }
    out.append(s, static_cast<size_t>(mid() - s));
  }

 private:
  char* mid() { return scratch_ + 40; }
  // The text from `s` to the middle at p, blanks after it up to `width`.
  char* left(char* p, const char* s, size_t width) {
    const auto len = static_cast<size_t>(mid() - s);
    if (len <= 16) {
      std::memcpy(p, s, 16);
    } else {
      std::memcpy(p, s, len);
    }
    return p + (len > width ? len : width);
  }
  char scratch_[64];
};

void AppendRinexFormatFloat(std::string& out, double x) {
  char buf[util::kFixedBufSize + 16];
  out.append(buf, static_cast<size_t>(PutRinexFormatFloat(buf, x) - buf));
}

}  // namespace

void RtcmRawObsHeader::CopyInfoFrom(const RtcmRawMsmHeader& h) {
  NaviSys = h.NaviSys;
  MsgID = h.MsgID;
  SatID = h.StaID;
  TOW = h.GetTOW();
  IODS = h.IODS;
  ClkSteering = h.ClkSteering;
  ExternalClk = h.ExternalClk;
  SmoothingType = h.SmoothingType;
  SmoothingInterval = h.SmoothingInterval;
}

std::string RtcmRawObsHeader::Details() const {
  std::string out;
  AppendDetails(out);
  return out;
}

// Written piece by piece: every MSM of the report has this line, and a
// printf-like pass over the format cost more than the rest of it.
void RtcmRawObsHeader::AppendDetails(std::string& out) const {
  const auto num = [&out](uint32_t v) { util::AppendUint(out, v); };
  out += "msgid:";
  num(MsgID);
  out += ", staid:";
  num(SatID);
  out += ", tow:";
  num(TOW);
  out += ", IODS:";
  num(IODS);
  out += ", Clock Steering/External Clock:";
  num(ClkSteering);
  out += '/';
  num(ExternalClk);
  out += ",Smoothing Type(Interval):";
  num(SmoothingType);
  out += '/';
  num(SmoothingInterval);
  out += "\r\n";
}

void RtcmRawObsSat::MarkInvalid(int slot, bool psRng, bool phRng) {
  const uint32_t bit = uint32_t{1} << slot;
  PsRngInvalid = psRng ? PsRngInvalid | bit : PsRngInvalid & ~bit;
  PhRngInvalid = phRng ? PhRngInvalid | bit : PhRngInvalid & ~bit;
}

bool RtcmRawObsSat::TryGetPhPng(::gnss::NaviSys sys, int sigid, double& cycles) const {
  if (sigid < 1 || sigid > 32) return false;
  std::optional<int> k;
  if (GloFreqNum) k = *GloFreqNum;
  const double lambda = SigWaveLen(sys, sigid, Satid, k);
  if (lambda == 0) return false;
  cycles = (PhRngV[sigid - 1] + RoughRR) / lambda;
  return true;
}

util::StatusOr<double> RtcmRawObsSat::GetPhPng(::gnss::NaviSys sys, int sigid) const {
  double cycles = 0;
  if (TryGetPhPng(sys, sigid, cycles)) return cycles;
  return util::Status::NotFound(
      util::Sprintf("未知的波长[%s][%d]", GetPrnStrCode(Satid, sys), sigid));
}

void RtcmRawObsSat::PrintWithRaw(::gnss::NaviSys sys, util::BytesBuilder& b) const {
  MsmSatLines one;
  one.Assign(sys, *this);
  std::string line;
  one.AppendTo(line);
  b.AppendStr(line);
}

std::unique_ptr<RtcmRawObsSat> NewRtcmRawObsSat() { return std::make_unique<RtcmRawObsSat>(); }

RtcmRawObsSat& RtcmRawMsmObs::CheckGetSatObs(uint8_t satid) {
  if (satid < 1 || satid > SatObs.size()) {
    throw util::Fault(util::Sprintf("gnss: satellite id %d outside 1..64", satid));
  }
  std::unique_ptr<RtcmRawObsSat>& e = SatObs[satid - 1];
  if (!e) {
    if (spare_.empty()) {
      e = NewRtcmRawObsSat();
    } else {
      e = std::move(spare_.back());
      spare_.pop_back();
      *e = RtcmRawObsSat{};
    }
  }
  return *e;
}

void RtcmRawMsmObs::ClearSats() {
  for (auto& sat : SatObs) {
    if (sat) spare_.push_back(std::move(sat));
  }
}

void RtcmRawMsmObs::AppendWithRaw(std::string& out) const {
  MsmSatLines lines;
  lines.Assign(*this);
  lines.AppendTo(out);
}

MsmSatLines::Ptr MsmSatLines::New() {
  MsmSatLines* p = util::FreeList<MsmSatLines>::Instance().Take();
  return Ptr(p != nullptr ? p : new MsmSatLines());
}

void MsmSatLines::Done() { util::FreeList<MsmSatLines>::Instance().Give(this); }

void MsmSatLines::Assign(const RtcmRawMsmObs& obs) {
  sys_ = obs.Header.NaviSys;
  notCarried_ = obs.NotCarried;
  sats_.clear();
  signals_.clear();
  // Room for a whole message (at most 64 cells), kept by the pooled object:
  // no allocation once warm.
  sats_.reserve(64);
  signals_.reserve(64);
  for (const auto& s : obs.SatObs) {
    if (s && s->Satid != 0) addSat(*s);
  }
}

void MsmSatLines::Assign(::gnss::NaviSys sys, const RtcmRawObsSat& sat) {
  sys_ = sys;
  notCarried_ = 0;
  sats_.clear();
  signals_.clear();
  addSat(sat);
}

void MsmSatLines::addSat(const RtcmRawObsSat& s) {
  uint32_t valid = 0;
  // IsValid of every slot, on the values' bits (zero of either sign is no
  // value): this runs for all 32 slots of every satellite of every message.
  for (int i = 0; i < 32; ++i) {
    uint64_t ps;
    uint64_t ph;
    std::memcpy(&ps, &s.PsRngV[i], sizeof ps);
    std::memcpy(&ph, &s.PhRngV[i], sizeof ph);
    valid |= static_cast<uint32_t>(((ps | ph) << 1) != 0) << i;
  }
  uint8_t n = 0;
  for (; valid != 0; valid &= valid - 1) {
    const int i = __builtin_ctz(valid);
    Signal g{};
    g.slot = static_cast<uint8_t>(i);
    g.psInvalid = s.PsRngMarkedInvalid(i) || (notCarried_ & RtcmRawMsmObs::kNoPseudorange);
    g.phInvalid = s.PhRngMarkedInvalid(i) || (notCarried_ & RtcmRawMsmObs::kNoPhase);
    g.psRng = s.GetPsPng(i);
    g.psRngV = s.PsRngV[i];
    g.hasCycles = !g.phInvalid && s.TryGetPhPng(sys_, i + 1, g.cycles);
    g.phRngV = s.PhRngV[i];
    g.cnr = s.Cnr[i];
    g.lkt = s.LkTV[i];
    g.halfAmb = s.HalfAmb[i];
    signals_.push_back(g);
    ++n;
  }
  sats_.push_back(Sat{s.RoughRR, s.Satid, n});
}

void MsmSatLines::AppendTo(std::string& out) const {
  if (sys_ == NaviSysNone) return;
  out.reserve(out.size() + SizeHint());
  const Signal* sig = signals_.data();
  for (const Sat& sat : sats_) {
    appendSat(sat, sig, out);
    sig += sat.signals;
  }
}

// A satellite's line: code, rough range, then every valid slot's columns, then
// "\n". Where the phase in cycles is unknown its column is 14 blanks; a fine
// value marked invalid blanks its own column and the full value's.
void MsmSatLines::appendSat(const Sat& sat, const Signal* sig, std::string& out) const {
  ColumnWriter w;
  out.append(GetPrnStrCode(sat.satid, sys_));
  out.append("\tRoughR ");
  w.AppendFixed4(out, sat.roughRR);
  out.push_back('\t');
  // A signal's fields are put in place and appended at once: a dozen short
  // appends cost more than the text itself.
  char buf[kSignalRoom];
  for (const Signal* end = sig + sat.signals; sig != end; ++sig) {
    char* p = Put(buf, GetSignCode(sys_, sig->slot));
    *p++ = '\t';
    if (sig->psInvalid) {
      p = Put(Put(p, kBlankField), kBlankField);
    } else {
      p = w.RinexFloat(p, sig->psRng);
      p = w.ParenFixed4(p, sig->psRngV);
    }
    if (sig->phInvalid) {
      p = Put(Put(p, kBlankField), kBlankField);
    } else {
      p = sig->hasCycles ? w.RinexFloat(p, sig->cycles) : Put(p, kBlankField);
      p = w.ParenFixed4(p, sig->phRngV);
    }
    if (notCarried_ & RtcmRawMsmObs::kNoLock) {
      p = PadTo(p, p, 20);
    } else {
      p = w.LeftUint(p, sig->lkt, 10);
      p = w.LeftUint(p, sig->halfAmb, 10);
    }
    p = (notCarried_ & RtcmRawMsmObs::kNoCnr) ? PadTo(p, p, 10)
                                              : w.LeftFixed2(p, static_cast<double>(sig->cnr), 10);
    out.append(buf, static_cast<size_t>(p - buf));
  }
  out.push_back('\n');
}

std::string RtcmRawMsmObs::PrintWithRaw() const {
  std::string out;
  AppendWithRaw(out);
  return out;
}

util::Time RtcmRawMsmObs::GetMsgTime(const util::Time& ref) const {
  return TOW2Time(ref, Header.TOW);
}

void AppendRinexFormatFloat(util::BytesBuilder& b, double x) {
  std::string t;
  AppendRinexFormatFloat(t, x);
  b.AppendStr(t);
}

std::string RinexFormatFloat(double x) {
  std::string t;
  AppendRinexFormatFloat(t, x);
  return t;
}

}  // namespace gnss
