#include "gnss/obs.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "gnss/consts.h"
#include "gnss/msm_header.h"
#include "gnss/rtcm_time.h"
#include "util/fault.h"
#include "util/sprintf.h"

namespace gnss {

namespace {

// Fixed-point text of x in `buf`, as "%.<prec>f" writes it (prec 2, 3 or 4);
// no heap use and no format parsing at run time: the report formats many numbers.
// The buffer holds the longest such text (DBL_MAX has 309 integer digits).
constexpr size_t kNumBuf = 336;
using NumBuf = char[kNumBuf];

std::string_view Fixed(NumBuf& buf, double x, int prec) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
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

// "(%.4f)" of x filled to 14.
void AppendParenFixed(util::BytesBuilder& b, double x) {
  NumBuf num;
  char buf[kNumBuf + 2];
  const std::string_view t = Fixed(num, x, 4);
  buf[0] = '(';
  t.copy(buf + 1, t.size());
  buf[t.size() + 1] = ')';
  b.AppendFixedStr(std::string_view(buf, t.size() + 2), 14, " ");
}

constexpr std::string_view kBlankField = "              ";  // 14 spaces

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
  util::BytesBuilder b;
  b.Reserve(128);
  b.Appendf("msgid:%d, staid:%d, tow:%d, IODS:%d, Clock Steering/External Clock:%d/%d,", MsgID,
            SatID, TOW, IODS, ClkSteering, ExternalClk);
  b.Appendf("Smoothing Type(Interval):%d/%d\r\n", SmoothingType, SmoothingInterval);
  return std::move(b).String();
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
  if (sys == NaviSysNone) return;
  NumBuf num;
  b.AppendStr(GetPrnStrCode(Satid, sys));
  b.AppendStr("\tRoughR ");
  b.AppendStr(Fixed(num, RoughRR, 4));
  b.AppendStr("\t");
  for (int i = 0; i < 32; ++i) {
    if (!IsValid(i)) continue;
    b.AppendStr(GetSignCode(sys, i));
    b.AppendStr("\t");
    AppendRinexFormatFloat(b, GetPsPng(i));
    AppendParenFixed(b, PsRngV[i]);
    double cycles;
    if (TryGetPhPng(sys, i + 1, cycles)) {
      AppendRinexFormatFloat(b, cycles);
    } else {
      b.AppendStr(kBlankField);
    }
    AppendParenFixed(b, PhRngV[i]);
    b.AppendFixedStr(Int(num, LkTV[i]), 10, " ");
    b.AppendFixedStr(Int(num, HalfAmb[i]), 10, " ");
    b.AppendFixedStr(Fixed(num, static_cast<double>(Cnr[i]), 2), 10, "");
  }
  b.AppendStr("\n");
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

std::string RtcmRawMsmObs::PrintWithRaw() const {
  size_t want = 0;
  for (const auto& s : SatObs) {
    if (!s || s->Satid == 0) continue;
    want += 32;
    for (int i = 0; i < 32; ++i) want += s->IsValid(i) ? 96 : 0;
  }
  util::BytesBuilder b;
  b.Reserve(want);
  for (const auto& s : SatObs) {
    if (s && s->Satid != 0) s->PrintWithRaw(Header.NaviSys, b);
  }
  return std::move(b).String();
}

util::Time RtcmRawMsmObs::GetMsgTime(const util::Time& ref) const {
  return TOW2Time(ref, Header.TOW);
}

void AppendRinexFormatFloat(util::BytesBuilder& b, double x) {
  if (x == 0) {
    b.AppendStr(kBlankField);
    return;
  }
  NumBuf num;
  const std::string_view t = Fixed(num, x, 3);
  if (t.size() < 13) b.AppendStr(kBlankField.substr(0, 13 - t.size()));
  b.AppendStr(t);
  b.AppendStr(" ");
}

std::string RinexFormatFloat(double x) {
  util::BytesBuilder b;
  AppendRinexFormatFloat(b, x);
  return std::move(b).String();
}

}  // namespace gnss
