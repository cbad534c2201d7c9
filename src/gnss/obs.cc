#include "gnss/obs.h"

#include <fmt/format.h>

#include <string_view>

#include "gnss/consts.h"
#include "gnss/msm_header.h"
#include "gnss/rtcm_time.h"
#include "util/fault.h"
#include "util/fixed_text.h"
#include "util/sprintf.h"

namespace gnss {

namespace {

std::string_view Int(util::FixedBuf& buf, int64_t v) {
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
  util::FixedBuf num;
  const std::string_view t = util::FixedText(num, x, 4);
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
  util::FixedBuf num;
  const std::string_view t = util::FixedText(num, x, 3);
  if (t.size() < 13) out.append(13 - t.size(), ' ');
  out.append(t);
  out.push_back(' ');
}

// The satellite's line of RtcmRawObsSat::PrintWithRaw.
void AppendSatLine(const RtcmRawObsSat& s, ::gnss::NaviSys sys, std::string& out) {
  if (sys == NaviSysNone) return;
  util::FixedBuf num;
  out.append(GetPrnStrCode(s.Satid, sys));
  out.append("\tRoughR ");
  out.append(util::FixedText(num, s.RoughRR, 4));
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
    AppendPadded(out, util::FixedText(num, static_cast<double>(s.Cnr[i]), 2), 10);
  }
  out.push_back('\n');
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

util::StatusOr<double> RtcmRawObsSat::GetPhPng(::gnss::NaviSys sys, int sigid) const {
  double cycles = 0;
  if (TryGetPhPng(sys, sigid, cycles)) return cycles;
  return util::Status::NotFound(
      util::Sprintf("未知的波长[%s][%d]", GetPrnStrCode(Satid, sys), sigid));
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
