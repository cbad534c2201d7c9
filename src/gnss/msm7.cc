#include "gnss/msm7.h"

#include "gnss/bits.h"
#include "gnss/cell_walk.h"
#include "util/fault.h"
#include "util/sprintf.h"

namespace gnss {

namespace {
constexpr double kP2_29 = 1.0 / 536870912.0;
constexpr double kP2_31 = 1.0 / 2147483648.0;
}  // namespace

std::optional<int> GloFreqNumOfExtSatInfo(uint8_t extSatInfo) {
  if (extSatInfo > 13) return std::nullopt;
  return int{extSatInfo} - 7;
}

std::string RtcmRawMsm7::DecodeMsm(std::span<const uint8_t> frame) {
  const std::span<const uint8_t> buf = frame.size() > 3 ? frame.subspan(3) : frame.subspan(frame.size());
  const RtcmRawMsmHeader::DecodeResult hr = Header.Decode(buf);
  if (!hr.err.empty()) return hr.refused ? hr.err : std::string();
  size_t pos = hr.pos;
  const int ns = Header.SatsN;
  const int nc = Header.CellN;
  try {
    for (int i = 0; i < ns; ++i, pos += 8) RoughRInt[i] = GetBitU8(buf, pos, 8);
    for (int i = 0; i < ns; ++i, pos += 4) ExtSatInfo[i] = GetBitU8(buf, pos, 4);
    for (int i = 0; i < ns; ++i, pos += 10) RoughRMod[i] = GetBitU16(buf, pos, 10);
    for (int i = 0; i < ns; ++i, pos += 14) RoughPhRate[i] = GetBitI16(buf, pos, 14);
    for (int i = 0; i < nc; ++i, pos += 20) FinePsRngExt[i] = GetBitI32(buf, pos, 20);
    for (int i = 0; i < nc; ++i, pos += 24) FinePhRngExt[i] = GetBitI32(buf, pos, 24);
    for (int i = 0; i < nc; ++i, pos += 10) LockTimeExt[i] = GetBitU16(buf, pos, 10);
    for (int i = 0; i < nc; ++i, pos += 1) HalfCycle[i] = GetBitU8(buf, pos, 1);
    for (int i = 0; i < nc; ++i, pos += 10) CnrExt[i] = GetBitU16(buf, pos, 10);
    for (int i = 0; i < nc; ++i, pos += 15) FinePhRate[i] = GetBitI16(buf, pos, 15);
  } catch (const util::Fault& f) {
    return util::Sprintf("解码MSM4数据出现异常:%v", f.Message());
  }
  return {};
}

double RtcmRawMsm7::GetPsRngV(int icell) const {
  const int32_t v = FinePsRngExt[icell];
  return v == kFinePsRngExtInvalid ? 0 : v * kP2_29 * kRangeMs;
}

double RtcmRawMsm7::GetPhRngV(int icell) const {
  const int32_t v = FinePhRngExt[icell];
  return v == kFinePhRngExtInvalid ? 0 : v * kP2_31 * kRangeMs;
}

void RtcmRawMsm7::WriteSatInfo(int isat, RtcmRawObsSat& sat) const {
  if (Header.NaviSys != NaviSysGLONASS) return;
  const std::optional<int> k = GloFreqNumOfExtSatInfo(ExtSatInfo[isat]);
  if (k) sat.GloFreqNum = static_cast<int8_t>(*k);
}

void RtcmRawMsm7::WriteCell(int icell, RtcmRawObsSat& sat, int slot) const {
  sat.PsRngV[slot] = GetPsRngV(icell);
  sat.PhRngV[slot] = GetPhRngV(icell);
  sat.MarkInvalid(slot, FinePsRngExt[icell] == kFinePsRngExtInvalid,
                  FinePhRngExt[icell] == kFinePhRngExtInvalid);
  sat.LkTV[slot] = LockTimeExt[icell];
  sat.HalfAmb[slot] = HalfCycle[icell];
  sat.Cnr[slot] = GetCnrV(icell);
}

void RtcmRawMsm7::WriteToObs(RtcmRawMsmObs& obs) const { WalkCells(Header, *this, obs); }

}  // namespace gnss
