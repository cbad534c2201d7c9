// The data fields of an MSM body, one helper each: the field's width and
// whether it repeats per satellite or per cell, its invalid marker, and what its
// value means. MSM4 and MSM7 are each a table of these fields (see
// ReadMsmBody); the decoders share everything else.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

#include "gnss/bits.h"
#include "gnss/msm_header.h"
#include "gnss/obs.h"
#include "util/fault.h"
#include "util/sprintf.h"
#include "util/status.h"

namespace gnss {

// Invalid markers of the fields that have one.
constexpr uint8_t kRoughRIntInvalid = 255;          // DF397
constexpr int16_t kFinePsRngInvalid = -16384;       // DF400
constexpr int32_t kFinePhRngInvalid = -2097152;     // DF401
constexpr int32_t kFinePsRngExtInvalid = -524288;   // DF405
constexpr int32_t kFinePhRngExtInvalid = -8388608;  // DF406

// Speed of light in metres per millisecond: ranges are sent in ms.
constexpr double kRangeMs = 299792.458;

// Fine values in milliseconds; 0 for the invalid marker.
double PsRng0To1_DF400(int16_t v);
double PhRng0To1_DF401(int32_t v);
double PsRngExt0To1_DF405(int32_t v);
double PhRngExt0To1_DF406(int32_t v);
// Rough range in metres from DF397 (255: whole ms taken as 0) and DF398.
double RoughRangeM(uint8_t roughInt, uint16_t roughMod);

// Where a field's values stand in the body: one per satellite or one per cell,
// each `bits` wide.
struct MsmField {
  enum Per { kPerSat, kPerCell };
  Per per;
  int bits;
};

constexpr MsmField kDF397{MsmField::kPerSat, 8};    // rough range, whole ms
constexpr MsmField kDF419{MsmField::kPerSat, 4};    // extended satellite info
constexpr MsmField kDF398{MsmField::kPerSat, 10};   // rough range, 2^-10 ms
constexpr MsmField kDF399{MsmField::kPerSat, 14};   // rough phase-range rate, m/s
constexpr MsmField kDF400{MsmField::kPerCell, 15};  // fine pseudorange, 2^-24 ms
constexpr MsmField kDF401{MsmField::kPerCell, 22};  // fine phase range, 2^-29 ms
constexpr MsmField kDF402{MsmField::kPerCell, 4};   // lock time indicator
constexpr MsmField kDF403{MsmField::kPerCell, 6};   // CNR, dB-Hz
constexpr MsmField kDF404{MsmField::kPerCell, 15};  // fine phase-range rate, 0.0001 m/s
constexpr MsmField kDF405{MsmField::kPerCell, 20};  // fine pseudorange, 2^-29 ms
constexpr MsmField kDF406{MsmField::kPerCell, 24};  // fine phase range, 2^-31 ms
constexpr MsmField kDF407{MsmField::kPerCell, 10};  // lock time indicator, extended
constexpr MsmField kDF408{MsmField::kPerCell, 10};  // CNR, 2^-4 dB-Hz
constexpr MsmField kDF420{MsmField::kPerCell, 1};   // half-cycle ambiguity

// A field bound to the array of record `Msm` that holds its values; the
// array's element type says whether the field is signed.
template <class Msm, class T>
struct MsmSlot {
  MsmField field;
  std::array<T, 64> Msm::*values;
};

template <class Msm, class T>
constexpr MsmSlot<Msm, T> Slot(MsmField field, std::array<T, 64> Msm::*values) {
  return {field, values};
}

// Reads `bits` bits at `pos` as T (sign-extended for a signed T).
template <class T>
T ReadMsmValue(std::span<const uint8_t> buf, size_t pos, int bits) {
  const auto len = static_cast<size_t>(bits);
  if constexpr (std::is_same_v<T, uint8_t>)
    return GetBitU8(buf, pos, len);
  else if constexpr (std::is_same_v<T, uint16_t>)
    return GetBitU16(buf, pos, len);
  else if constexpr (std::is_same_v<T, int16_t>)
    return GetBitI16(buf, pos, len);
  else {
    static_assert(std::is_same_v<T, int32_t>);
    return GetBitI32(buf, pos, len);
  }
}

// Reads the body that starts at bit `pos` of `buf`, field by field in the order
// of `table`. A field that does not fit throws util::Fault; the values read
// before it are kept.
template <class Msm, class... T>
void ReadMsmBody(std::span<const uint8_t> buf, size_t pos, Msm& msm,
                 const std::tuple<MsmSlot<Msm, T>...>& table) {
  const int sats = msm.Header.SatsN;
  const int cells = msm.Header.CellN;
  std::apply(
      [&](const auto&... slot) {
        auto read = [&](const auto& s) {
          auto& values = msm.*(s.values);
          using V = typename std::remove_reference_t<decltype(values)>::value_type;
          const int n = s.field.per == MsmField::kPerSat ? sats : cells;
          for (int i = 0; i < n; ++i, pos += static_cast<size_t>(s.field.bits)) {
            values[i] = ReadMsmValue<V>(buf, pos, s.field.bits);
          }
        };
        (read(slot), ...);
      },
      table);
}

// Decodes a whole frame (preamble to last CRC byte) into `msm` by its field
// table; the contract of RtcmRawMsm4::DecodeMsm.
template <class Msm, class... T>
std::string DecodeMsmFrame(std::span<const uint8_t> frame, Msm& msm,
                           const std::tuple<MsmSlot<Msm, T>...>& table) {
  const std::span<const uint8_t> buf =
      frame.size() > 3 ? frame.subspan(3) : frame.subspan(frame.size());
  const util::StatusOr<size_t> pos = msm.Header.Decode(buf);
  // A short header is no error of the message; one beyond the format is.
  if (!pos.ok()) return pos.status().IsInvalidInput() ? pos.status().message() : std::string();
  try {
    ReadMsmBody(buf, pos.value(), msm, table);
  } catch (const util::Fault& f) {
    // The text names MSM4 for both decoders.
    return util::Sprintf("解码MSM4数据出现异常:%v", f.Message());
  }
  return {};
}

// Writes cell `icell` of `msm` into slot `slot` of `sat`: fine values in
// metres, their invalid marks, lock time, half-cycle ambiguity and CNR.
template <class Msm>
void WriteMsmCell(const Msm& msm, int icell, RtcmRawObsSat& sat, int slot) {
  sat.PsRngV[slot] = msm.GetPsRngV(icell);
  sat.PhRngV[slot] = msm.GetPhRngV(icell);
  sat.MarkInvalid(slot, msm.PsRngMarkedInvalid(icell), msm.PhRngMarkedInvalid(icell));
  sat.LkTV[slot] = msm.GetLockTime(icell);
  sat.HalfAmb[slot] = msm.HalfCycle[icell];
  sat.Cnr[slot] = msm.GetCnrV(icell);
}

}  // namespace gnss
