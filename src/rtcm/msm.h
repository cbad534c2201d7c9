// Multiple Signal Messages: MSM1..MSM7 of GPS (1071–1077), GLONASS (1081–1087),
// Galileo (1091–1097), SBAS (1101–1107), QZSS (1111–1117), BeiDou (1121–1127)
// and NavIC (1131–1137), read by one decoder from one field table per MSM
// number. The record keeps every field as sent; accessors give full values in
// metres, cycles-ready phase ranges, rates and CNR, each `nullopt` when the
// message marks the field invalid or its MSM number does not carry it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rtcm/decode_failure.h"

namespace rtcm {

enum class MsmSystem : uint8_t { kNone, kGps, kGlonass, kGalileo, kSbas, kQzss, kBeiDou, kNavic };

// System of an MSM message number; kNone for any other number.
MsmSystem MsmSystemOf(uint16_t msg);
// MSM number 1..7 of an MSM message number; 0 for any other number.
int MsmNumberOf(uint16_t msg);

// The data fields an MSM body may hold. Which of them a message carries depends
// on its MSM number only (Carries).
enum class MsmDf : uint8_t {
  kRoughMs,    // DF397, rough range, whole ms, per satellite
  kExtInfo,    // DF419, extended satellite info, per satellite
  kRoughMod,   // DF398, rough range modulo 1 ms, 2^-10 ms, per satellite
  kRoughRate,  // DF399, rough phase-range rate, m/s, per satellite
  kFinePr,     // DF400, fine pseudorange, 2^-24 ms
  kFinePhase,  // DF401, fine phase range, 2^-29 ms
  kLock,       // DF402, lock time indicator
  kHalf,       // DF420, half-cycle ambiguity indicator
  kCnr,        // DF403, CNR, dB-Hz
  kFineRate,   // DF404, fine phase-range rate, 0.0001 m/s
  kFinePrExt,  // DF405, fine pseudorange, 2^-29 ms
  kFinePhExt,  // DF406, fine phase range, 2^-31 ms
  kLockExt,    // DF407, lock time indicator, extended
  kCnrExt,     // DF408, CNR, 2^-4 dB-Hz
};

// The fields of MSM number `msm` (1..7), in the order the body sends them.
std::span<const MsmDf> MsmFieldsOf(int msm);
// MSM number `msm` carries field `df`.
bool Carries(int msm, MsmDf df);

struct MsmHeader {
  static constexpr int kBits = 169;  // before the cell mask

  uint16_t msg = 0;
  uint16_t station = 0;
  uint32_t epoch_time = 0;  // 30 bits as sent (GLONASS: day of week, 3, and ms of day, 27)
  uint8_t multiple = 0;     // more messages of this epoch follow
  uint8_t iods = 0;
  uint8_t reserved = 0;
  uint8_t clock_steering = 0;
  uint8_t external_clock = 0;
  uint8_t smoothing = 0;
  uint8_t smoothing_interval = 0;
  uint64_t sat_mask = 0;   // most significant bit = satellite ID 1
  uint32_t sig_mask = 0;   // most significant bit = signal ID 1
  uint64_t cell_mask = 0;  // right-aligned: the first cell bit sent is bit sats*sigs-1
  uint8_t nsat = 0;        // satellites of the mask
  uint8_t nsig = 0;        // signals of the mask
  uint8_t ncell = 0;       // set cells (0 when the masks give more than 64 cells)

  MsmSystem System() const { return MsmSystemOf(msg); }
  int Number() const { return MsmNumberOf(msg); }
  // GPS time of week in ms, 0 <= value < 604800000: GLONASS from Moscow time
  // (UTC + 3 h, GPS - UTC taken as 18 s), BeiDou 14 s behind GPS.
  uint32_t GpsTow() const;
};

struct MsmSat {
  static constexpr uint8_t kRoughMsInvalid = 255;      // DF397
  static constexpr int16_t kRoughRateInvalid = -8192;  // DF399

  uint8_t id = 0;          // satellite ID 1..64
  uint8_t rough_ms = 0;    // DF397
  uint8_t ext_info = 0;    // DF419 (GLONASS: k + 7)
  uint16_t rough_mod = 0;  // DF398, 2^-10 ms
  int16_t rough_rate = 0;  // DF399, m/s
};

struct MsmCell {
  static constexpr int32_t kFinePrInvalid = -16384;       // DF400
  static constexpr int32_t kFinePhaseInvalid = -2097152;  // DF401
  static constexpr int32_t kFinePrExtInvalid = -524288;   // DF405
  static constexpr int32_t kFinePhExtInvalid = -8388608;  // DF406
  static constexpr int16_t kFineRateInvalid = -16384;     // DF404

  uint8_t sat_index = 0;   // position of its satellite in MsmObservations::sats
  uint8_t sat = 0;         // satellite ID 1..64
  uint8_t signal = 0;      // signal ID 1..32
  int32_t fine_pr = 0;     // DF400 or DF405, as the MSM number sends it
  int32_t fine_phase = 0;  // DF401 or DF406
  int16_t fine_rate = 0;   // DF404
  uint16_t lock = 0;       // DF402 or DF407
  uint8_t half = 0;        // DF420
  uint16_t cnr = 0;        // DF403 (dB-Hz) or DF408 (2^-4 dB-Hz)
};

struct MsmObservations {
  static constexpr size_t kMaxSats = 64;
  static constexpr size_t kMaxCells = 64;
  // Metres of one millisecond of range.
  static constexpr double kRangeMsM = 299792.458;

  MsmHeader header;
  uint16_t carried = 0;    // bit d: the MSM number carries field MsmDf(d)
  uint8_t sats_read = 0;   // satellites whose every field was read
  uint8_t cells_read = 0;  // cells whose every field was read
  std::array<MsmSat, kMaxSats> sats{};
  std::array<MsmCell, kMaxCells> cells{};

  int Number() const { return header.Number(); }
  bool Has(MsmDf df) const { return (carried >> static_cast<unsigned>(df)) & 1u; }
  // Extended lock indicator (DF407) in place of DF402.
  bool ExtendedLock() const { return Number() >= 6; }

  // Rough range in metres: whole ms plus the modulo part; MSM1..MSM3 carry the
  // modulo part only, so their ranges are modulo one light-millisecond. None
  // when the whole ms are marked invalid.
  std::optional<double> RoughRange(const MsmSat& s) const;
  // Fine values in metres; none when marked invalid or not carried.
  std::optional<double> FinePseudorange(const MsmCell& c) const;
  std::optional<double> FinePhaseRange(const MsmCell& c) const;
  // Full values in metres: rough plus fine.
  std::optional<double> Pseudorange(const MsmCell& c) const;
  std::optional<double> PhaseRange(const MsmCell& c) const;
  // Phase-range rate, m/s (MSM5, MSM7); none when either part is invalid.
  std::optional<double> PhaseRangeRate(const MsmCell& c) const;
  std::optional<double> RoughRate(const MsmSat& s) const;
  // CNR in dB-Hz (MSM4..MSM7); none for 0, which means not given.
  std::optional<double> Cnr(const MsmCell& c) const;
  // Lock indicator and half-cycle (MSM2..MSM7); none when not carried.
  std::optional<uint16_t> Lock(const MsmCell& c) const;
  std::optional<uint8_t> HalfCycle(const MsmCell& c) const;
  // GLONASS k (-7..+6) from the extended satellite info (MSM5, MSM7); none
  // for another system, MSM number or a value outside 0..13.
  std::optional<int> GloChannel(const MsmSat& s) const;
};

// The accessors are defined here: every consumer calls them once per cell, and
// a call each cost more than the arithmetic.
namespace msm_detail {
inline constexpr double kP2_10 = 1.0 / 1024.0;
inline constexpr double kP2_24 = 1.0 / 16777216.0;
inline constexpr double kP2_29 = 1.0 / 536870912.0;
inline constexpr double kP2_31 = 1.0 / 2147483648.0;
}  // namespace msm_detail

inline std::optional<double> MsmObservations::RoughRange(const MsmSat& s) const {
  const double mod = s.rough_mod * msm_detail::kP2_10 * kRangeMsM;
  if (!Has(MsmDf::kRoughMs)) return mod;
  if (s.rough_ms == MsmSat::kRoughMsInvalid) return std::nullopt;
  return s.rough_ms * kRangeMsM + mod;
}

inline std::optional<double> MsmObservations::FinePseudorange(const MsmCell& c) const {
  if (Has(MsmDf::kFinePr)) {
    if (c.fine_pr == MsmCell::kFinePrInvalid) return std::nullopt;
    return c.fine_pr * msm_detail::kP2_24 * kRangeMsM;
  }
  if (Has(MsmDf::kFinePrExt)) {
    if (c.fine_pr == MsmCell::kFinePrExtInvalid) return std::nullopt;
    return c.fine_pr * msm_detail::kP2_29 * kRangeMsM;
  }
  return std::nullopt;
}

inline std::optional<double> MsmObservations::FinePhaseRange(const MsmCell& c) const {
  if (Has(MsmDf::kFinePhase)) {
    if (c.fine_phase == MsmCell::kFinePhaseInvalid) return std::nullopt;
    return c.fine_phase * msm_detail::kP2_29 * kRangeMsM;
  }
  if (Has(MsmDf::kFinePhExt)) {
    if (c.fine_phase == MsmCell::kFinePhExtInvalid) return std::nullopt;
    return c.fine_phase * msm_detail::kP2_31 * kRangeMsM;
  }
  return std::nullopt;
}

inline std::optional<double> MsmObservations::Pseudorange(const MsmCell& c) const {
  const std::optional<double> rough = RoughRange(sats[c.sat_index]);
  const std::optional<double> fine = FinePseudorange(c);
  if (!rough || !fine) return std::nullopt;
  return *rough + *fine;
}

inline std::optional<double> MsmObservations::PhaseRange(const MsmCell& c) const {
  const std::optional<double> rough = RoughRange(sats[c.sat_index]);
  const std::optional<double> fine = FinePhaseRange(c);
  if (!rough || !fine) return std::nullopt;
  return *rough + *fine;
}

inline std::optional<double> MsmObservations::RoughRate(const MsmSat& s) const {
  if (!Has(MsmDf::kRoughRate) || s.rough_rate == MsmSat::kRoughRateInvalid) return std::nullopt;
  return s.rough_rate;
}

inline std::optional<double> MsmObservations::PhaseRangeRate(const MsmCell& c) const {
  const std::optional<double> rough = RoughRate(sats[c.sat_index]);
  if (!rough || !Has(MsmDf::kFineRate) || c.fine_rate == MsmCell::kFineRateInvalid)
    return std::nullopt;
  return *rough + c.fine_rate * 0.0001;
}

inline std::optional<double> MsmObservations::Cnr(const MsmCell& c) const {
  if (c.cnr == 0) return std::nullopt;
  if (Has(MsmDf::kCnr)) return c.cnr;
  if (Has(MsmDf::kCnrExt)) return c.cnr * 0.0625;
  return std::nullopt;
}

inline std::optional<uint16_t> MsmObservations::Lock(const MsmCell& c) const {
  if (!Has(MsmDf::kLock) && !Has(MsmDf::kLockExt)) return std::nullopt;
  return c.lock;
}

inline std::optional<uint8_t> MsmObservations::HalfCycle(const MsmCell& c) const {
  if (!Has(MsmDf::kHalf)) return std::nullopt;
  return c.half;
}

class BitReader;

// Reads an MSM message into `o` from `r`, which has read the message number
// `msg`. A failure comes back as kShort (a field runs past the end: satellites
// and cells read whole are kept, `fieldsRead` counts the cells) or kCells (the
// masks give more than 64 cells: the header is kept, no body is read). Whether
// bytes are left over is the caller's to judge.
std::optional<DecodeFailure> ReadMsm(BitReader& r, uint16_t msg, MsmObservations& o);

}  // namespace rtcm
