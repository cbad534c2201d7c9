// MSM4: full pseudoranges, phase ranges and CNR.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "gnss/msm_fields.h"
#include "gnss/msm_header.h"
#include "gnss/obs.h"

namespace gnss {

// A decoded MSM4 message. Satellite arrays by position in the satellite list,
// cell arrays by position among the set cells. A plain value: decoding
// allocates nothing.
struct RtcmRawMsm4 {
  RtcmRawMsmHeader Header;
  std::array<uint8_t, 64> RoughRInt{};   // DF397, whole ms
  std::array<uint16_t, 64> RoughRMod{};  // DF398, 2^-10 ms
  std::array<int16_t, 64> FinePsRng{};   // DF400, 2^-24 ms
  std::array<int32_t, 64> FinePhRng{};   // DF401, 2^-29 ms
  std::array<uint8_t, 64> LockTime{};    // DF402
  std::array<uint8_t, 64> HalfCycle{};   // DF420
  std::array<uint8_t, 64> CnrInt{};      // DF403, dB-Hz

  // Decodes a whole frame (preamble to last CRC byte). A header that fails
  // (see RtcmRawMsmHeader::Decode) stops decoding; its error is returned only
  // for a refused header of more than 64 cells, as the short-header cases are
  // not errors of this decoder. A body shorter than its masks declare stops at
  // the first item that does not fit and gives "解码MSM4数据出现异常:%v"; the
  // items read before it are kept. Empty string: no error.
  std::string DecodeMsm(std::span<const uint8_t> frame);

  // Fills `obs` by the cell walk: RoughRR, PsRngV, PhRngV, LkTV, HalfAmb, Cnr.
  void WriteToObs(RtcmRawMsmObs& obs) const;

  double GetRoughR(int isat) const { return RoughRangeM(RoughRInt[isat], RoughRMod[isat]); }
  double GetPsRngV(int icell) const { return PsRng0To1_DF400(FinePsRng[icell]) * kRangeMs; }
  double GetPhRngV(int icell) const { return PhRng0To1_DF401(FinePhRng[icell]) * kRangeMs; }
  float GetCnrV(int icell) const { return static_cast<float>(CnrInt[icell]); }
  bool PsRngMarkedInvalid(int icell) const { return FinePsRng[icell] == kFinePsRngInvalid; }
  bool PhRngMarkedInvalid(int icell) const { return FinePhRng[icell] == kFinePhRngInvalid; }
  uint16_t GetLockTime(int icell) const { return LockTime[icell]; }

  // Cell walk hooks.
  void WriteSatInfo(int, RtcmRawObsSat&) const {}
  void WriteCell(int icell, RtcmRawObsSat& sat, int slot) const {
    WriteMsmCell(*this, icell, sat, slot);
  }
};

inline RtcmRawMsm4 NewRtcmRawMsm4() { return RtcmRawMsm4{}; }

}  // namespace gnss
