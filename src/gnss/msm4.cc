#include "gnss/msm4.h"

#include "gnss/bits.h"
#include "gnss/cell_walk.h"
#include "util/fault.h"
#include "util/sprintf.h"

namespace gnss {

namespace {
constexpr double kP2_10 = 1.0 / 1024.0;
constexpr double kP2_24 = 1.0 / 16777216.0;
constexpr double kP2_29 = 1.0 / 536870912.0;
}  // namespace

double PsRng0To1_DF400(int16_t v) { return v == kFinePsRngInvalid ? 0 : v * kP2_24; }

double PhRng0To1_DF401(int32_t v) { return v == kFinePhRngInvalid ? 0 : v * kP2_29; }

double RoughRangeM(uint8_t roughInt, uint16_t roughMod) {
  // The modulo part counts even when the whole milliseconds are invalid.
  const double whole = roughInt == kRoughRIntInvalid ? 0 : roughInt * kRangeMs;
  return whole + roughMod * kP2_10 * kRangeMs;
}

std::string RtcmRawMsm4::DecodeMsm(std::span<const uint8_t> frame) {
  const std::span<const uint8_t> buf = frame.size() > 3 ? frame.subspan(3) : frame.subspan(frame.size());
  const RtcmRawMsmHeader::DecodeResult hr = Header.Decode(buf);
  if (!hr.err.empty()) return hr.refused ? hr.err : std::string();
  size_t pos = hr.pos;
  const int ns = Header.SatsN;
  const int nc = Header.CellN;
  try {
    for (int i = 0; i < ns; ++i, pos += 8) RoughRInt[i] = GetBitU8(buf, pos, 8);
    for (int i = 0; i < ns; ++i, pos += 10) RoughRMod[i] = GetBitU16(buf, pos, 10);
    for (int i = 0; i < nc; ++i, pos += 15) FinePsRng[i] = GetBitI16(buf, pos, 15);
    for (int i = 0; i < nc; ++i, pos += 22) FinePhRng[i] = GetBitI32(buf, pos, 22);
    for (int i = 0; i < nc; ++i, pos += 4) LockTime[i] = GetBitU8(buf, pos, 4);
    for (int i = 0; i < nc; ++i, pos += 1) HalfCycle[i] = GetBitU8(buf, pos, 1);
    for (int i = 0; i < nc; ++i, pos += 6) CnrInt[i] = GetBitU8(buf, pos, 6);
  } catch (const util::Fault& f) {
    return util::Sprintf("解码MSM4数据出现异常:%v", f.Message());
  }
  return {};
}

void RtcmRawMsm4::WriteCell(int icell, RtcmRawObsSat& sat, int slot) const {
  sat.PsRngV[slot] = GetPsRngV(icell);
  sat.PhRngV[slot] = GetPhRngV(icell);
  sat.MarkInvalid(slot, FinePsRng[icell] == kFinePsRngInvalid, FinePhRng[icell] == kFinePhRngInvalid);
  sat.LkTV[slot] = LockTime[icell];
  sat.HalfAmb[slot] = HalfCycle[icell];
  sat.Cnr[slot] = GetCnrV(icell);
}

void RtcmRawMsm4::WriteToObs(RtcmRawMsmObs& obs) const { WalkCells(Header, *this, obs); }

}  // namespace gnss
