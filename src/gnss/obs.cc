#include "gnss/obs.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "gnss/consts.h"
#include "gnss/msm_header.h"
#include "gnss/rtcm_time.h"
#include "util/fault.h"
#include "util/sprintf.h"

namespace gnss {

namespace {

constexpr uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                               100000, 1000000, 10000000, 100000000, 1000000000};

// "%.<prec>f" of finite x (prec 0..9) in `buf` by exact integer arithmetic:
// x = mant / 2^shift, so x * 10^prec is rounded to the nearest integer, ties to
// even, exactly as printf and {fmt} round. Returns the length, or 0 when |x| is
// too large for 64-bit digits (the caller falls back to {fmt}).
size_t FixedFast(char* buf, double x, int prec) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool neg = (bits >> 63) != 0;
  const int bexp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  int shift = 1074;
  if (bexp != 0) {
    mant |= uint64_t{1} << 52;
    shift = 1075 - bexp;
  }
  if (shift <= 0) return 0;
  uint64_t q = 0;
  uint64_t n64;
  if (shift < 64 && !__builtin_mul_overflow(mant, kPow10[prec], &n64)) {
    const uint64_t whole = n64 >> shift;
    const uint64_t rem = n64 & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    q = whole + ((rem > half || (rem == half && (whole & 1) != 0)) ? 1 : 0);
  } else if (shift < 84) {
    using U128 = unsigned __int128;
    const U128 n = static_cast<U128>(mant) * kPow10[prec];  // below 2^83
    const U128 whole = n >> shift;
    const U128 rem = n - (whole << shift);
    const U128 half = U128{1} << (shift - 1);
    U128 r = whole;
    if (rem > half || (rem == half && (whole & 1) != 0)) ++r;
    if ((r >> 63) != 0) return 0;
    q = static_cast<uint64_t>(r);
  }  // else x * 10^prec is below one half: rounds to 0
  // Digits from the right, two at a time.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[24];
  char* d = digits + sizeof digits;
  while (q >= 100) {
    const size_t k = static_cast<size_t>(q % 100) * 2;
    q /= 100;
    *--d = kPairs[k + 1];
    *--d = kPairs[k];
  }
  if (q >= 10) {
    *--d = kPairs[q * 2 + 1];
    *--d = kPairs[q * 2];
  } else {
    *--d = static_cast<char>('0' + q);
  }
  int len = static_cast<int>(digits + sizeof digits - d);
  char* p = buf;
  if (neg) *p++ = '-';
  if (len <= prec) {
    // 0.00ddd: the integer part is 0 and the fraction needs leading zeros.
    *p++ = '0';
    *p++ = '.';
    for (int i = len; i < prec; ++i) *p++ = '0';
    for (int i = 0; i < len; ++i) *p++ = d[i];
  } else {
    const int intlen = len - prec;
    // Short runs: a loop beats a call to memcpy here.
    for (int i = 0; i < intlen; ++i) *p++ = d[i];
    if (prec > 0) {
      *p++ = '.';
      for (int i = intlen; i < len; ++i) *p++ = d[i];
    }
  }
  return static_cast<size_t>(p - buf);
}

// Fixed-point text of x in `buf` (prec 2, 3 or 4); no heap use: the report
// formats many numbers. The buffer holds the longest such text (DBL_MAX has 309
// integer digits).
constexpr size_t kNumBuf = 336;
using NumBuf = char[kNumBuf];

std::string_view Fixed(NumBuf& buf, double x, int prec) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  if (const size_t n = FixedFast(buf, x, prec); n != 0) return std::string_view(buf, n);
  char* end;
  switch (prec) {
    case 2: end = fmt::format_to(buf, FMT_COMPILE("{:.2f}"), x); break;
    case 3: end = fmt::format_to(buf, FMT_COMPILE("{:.3f}"), x); break;
    default: end = fmt::format_to(buf, FMT_COMPILE("{:.4f}"), x); break;
  }
  return std::string_view(buf, static_cast<size_t>(end - buf));
}

std::string_view Int(NumBuf& buf, int64_t v) {
  const fmt::format_int f(v);
  const size_t n = f.size();
  std::copy(f.data(), f.data() + n, buf);
  return std::string_view(buf, n);
}

constexpr std::string_view kBlankField = "              ";  // 14 spaces

// `text`, then blanks up to `width`.
void AppendPadded(std::string& out, std::string_view text, size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// "(%.4f)" of x filled to 14.
void AppendParenFixed(std::string& out, double x) {
  NumBuf num;
  const std::string_view t = Fixed(num, x, 4);
  out.push_back('(');
  out.append(t);
  out.push_back(')');
  if (t.size() + 2 < 14) out.append(14 - (t.size() + 2), ' ');
}

void AppendRinexFormatFloat(std::string& out, double x) {
  if (x == 0) {
    out.append(kBlankField);
    return;
  }
  NumBuf num;
  const std::string_view t = Fixed(num, x, 3);
  if (t.size() < 13) out.append(13 - t.size(), ' ');
  out.append(t);
  out.push_back(' ');
}

// The satellite's line of RtcmRawObsSat::PrintWithRaw.
void AppendSatLine(const RtcmRawObsSat& s, ::gnss::NaviSys sys, std::string& out) {
  if (sys == NaviSysNone) return;
  NumBuf num;
  out.append(GetPrnStrCode(s.Satid, sys));
  out.append("\tRoughR ");
  out.append(Fixed(num, s.RoughRR, 4));
  out.push_back('\t');
  for (int i = 0; i < 32; ++i) {
    if (!s.IsValid(i)) continue;
    out.append(GetSignCode(sys, i));
    out.push_back('\t');
    if (s.PsRngMarkedInvalid(i)) {
      out.append(kBlankField);
      out.append(kBlankField);
    } else {
      AppendRinexFormatFloat(out, s.GetPsPng(i));
      AppendParenFixed(out, s.PsRngV[i]);
    }
    double cycles;
    if (s.PhRngMarkedInvalid(i)) {
      out.append(kBlankField);
      out.append(kBlankField);
    } else {
      if (s.TryGetPhPng(sys, i + 1, cycles)) {
        AppendRinexFormatFloat(out, cycles);
      } else {
        out.append(kBlankField);
      }
      AppendParenFixed(out, s.PhRngV[i]);
    }
    AppendPadded(out, Int(num, s.LkTV[i]), 10);
    AppendPadded(out, Int(num, s.HalfAmb[i]), 10);
    AppendPadded(out, Fixed(num, static_cast<double>(s.Cnr[i]), 2), 10);
  }
  out.push_back('\n');
}

}  // namespace

void AppendFixed(std::string& out, double x, int prec) {
  NumBuf num;
  if (std::isnan(x) || std::isinf(x) || prec < 0 || prec > 9) {
    out.append(std::isnan(x) ? "NaN" : std::isinf(x) ? (x > 0 ? "Inf" : "-Inf") : "");
    return;
  }
  if (const size_t n = FixedFast(num, x, prec); n != 0) {
    out.append(num, n);
    return;
  }
  fmt::format_to(std::back_inserter(out), "{:.{}f}", x, prec);
}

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
  util::BytesBuilder b;
  b.Reserve(128);
  b.Appendf("msgid:%d, staid:%d, tow:%d, IODS:%d, Clock Steering/External Clock:%d/%d,", MsgID,
            SatID, TOW, IODS, ClkSteering, ExternalClk);
  b.Appendf("Smoothing Type(Interval):%d/%d\r\n", SmoothingType, SmoothingInterval);
  return std::move(b).String();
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

ValueErr RtcmRawObsSat::GetPhPng(::gnss::NaviSys sys, int sigid) const {
  ValueErr r;
  if (!TryGetPhPng(sys, sigid, r.value)) {
    r.value = 0;
    r.err = util::Sprintf("未知的波长[%s][%d]", GetPrnStrCode(Satid, sys), sigid);
  }
  return r;
}

void RtcmRawObsSat::PrintWithRaw(::gnss::NaviSys sys, util::BytesBuilder& b) const {
  std::string line;
  AppendSatLine(*this, sys, line);
  b.AppendStr(line);
}

std::unique_ptr<RtcmRawObsSat> NewRtcmRawObsSat() { return std::make_unique<RtcmRawObsSat>(); }

RtcmRawObsSat& RtcmRawMsmObs::CheckGetSatObs(uint8_t satid) {
  if (satid < 1 || satid > SatObs.size()) {
    throw util::Fault(util::Sprintf("gnss: satellite id %d outside 1..64", satid));
  }
  std::unique_ptr<RtcmRawObsSat>& e = SatObs[satid - 1];
  if (!e) e = NewRtcmRawObsSat();
  return *e;
}

void RtcmRawMsmObs::AppendWithRaw(std::string& out) const {
  size_t want = 0;
  for (const auto& s : SatObs) {
    if (!s || s->Satid == 0) continue;
    want += 32;
    for (int i = 0; i < 32; ++i) want += s->IsValid(i) ? 96 : 0;
  }
  out.reserve(out.size() + want);
  for (const auto& s : SatObs) {
    if (s && s->Satid != 0) AppendSatLine(*s, Header.NaviSys, out);
  }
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
