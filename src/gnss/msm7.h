// MSM7: full pseudoranges, phase ranges and phase-range rates with extended
// resolution, plus CNR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gnss/msm_fields.h"
#include "gnss/msm_header.h"
#include "gnss/obs.h"

namespace gnss {

// DF419 for GLONASS: 0..13 stand for frequency numbers -7..+6; nullopt for any
// other value (unknown).
std::optional<int> GloFreqNumOfExtSatInfo(uint8_t extSatInfo);

// A decoded MSM7 message; layout as RtcmRawMsm4. A fine value equal to its
// invalid marker reads as 0 m and is marked invalid in the observation record.
struct RtcmRawMsm7 {
  RtcmRawMsmHeader Header;
  std::array<uint8_t, 64> RoughRInt{};     // DF397, whole ms
  std::array<uint8_t, 64> ExtSatInfo{};    // DF419
  std::array<uint16_t, 64> RoughRMod{};    // DF398, 2^-10 ms
  std::array<int16_t, 64> RoughPhRate{};   // DF399, m/s
  std::array<int32_t, 64> FinePsRngExt{};  // DF405, 2^-29 ms
  std::array<int32_t, 64> FinePhRngExt{};  // DF406, 2^-31 ms
  std::array<uint16_t, 64> LockTimeExt{};  // DF407
  std::array<uint8_t, 64> HalfCycle{};     // DF420
  std::array<uint16_t, 64> CnrExt{};       // DF408, 2^-4 dB-Hz
  std::array<int16_t, 64> FinePhRate{};    // DF404, 0.0001 m/s

  // As RtcmRawMsm4::DecodeMsm; a short body gives "解码MSM4数据出现异常:%v"
  // (the text names MSM4 for both decoders).
  std::string DecodeMsm(std::span<const uint8_t> frame);

  // Fills `obs` by the cell walk; GLONASS satellites also get the frequency
  // number they broadcast (GloFreqNum) when it is known.
  void WriteToObs(RtcmRawMsmObs& obs) const;

  double GetRoughR(int isat) const { return RoughRangeM(RoughRInt[isat], RoughRMod[isat]); }
  // Fine values in metres; 0 for an invalid marker.
  double GetPsRngV(int icell) const { return PsRngExt0To1_DF405(FinePsRngExt[icell]) * kRangeMs; }
  double GetPhRngV(int icell) const { return PhRngExt0To1_DF406(FinePhRngExt[icell]) * kRangeMs; }
  float GetCnrV(int icell) const { return static_cast<float>(CnrExt[icell] * 0.0625); }
  bool PsRngMarkedInvalid(int icell) const { return FinePsRngExt[icell] == kFinePsRngExtInvalid; }
  bool PhRngMarkedInvalid(int icell) const { return FinePhRngExt[icell] == kFinePhRngExtInvalid; }
  uint16_t GetLockTime(int icell) const { return LockTimeExt[icell]; }

  // Cell walk hooks.
  void WriteSatInfo(int isat, RtcmRawObsSat& sat) const;
  void WriteCell(int icell, RtcmRawObsSat& sat, int slot) const {
    WriteMsmCell(*this, icell, sat, slot);
  }
};

inline RtcmRawMsm7 NewRtcmRawMsm7() { return RtcmRawMsm7{}; }

}  // namespace gnss
