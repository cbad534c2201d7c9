// The legacy RTK observables: 1001–1004 GPS, 1009–1012 GLONASS. Fields are
// kept as sent, with their invalid markers beside them; the accessors give
// full pseudoranges in metres and phases in cycles, as MSM cells do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace rtcm {

struct LegacySat {
  // DF012/DF042, DF018/DF048: phase range minus pseudorange not valid.
  static constexpr int32_t kPhaseInvalid = -524288;  // 0x80000
  // DF017/DF047: L2 minus L1 pseudorange not valid.
  static constexpr int32_t kL2PrDiffInvalid = -8192;  // 0x2000
  // DF015/DF045 and the L2 CNR: 0 means not computed.
  static constexpr uint8_t kCnrNotGiven = 0;

  uint8_t sat = 0;               // GPS PRN, GLONASS slot
  uint8_t freq_channel_raw = 0;  // GLONASS: k + 7
  uint8_t l1_code = 0;           // GPS 0 C/A, 1 P(Y); GLONASS 0 C/A, 1 P
  uint32_t l1_pr = 0;            // 0.02 m, modulo the ambiguity
  int32_t l1_phr_minus_pr = 0;   // 0.0005 m
  uint8_t l1_lock = 0;           // lock time indicator
  uint8_t l1_ambiguity = 0;      // whole light-milliseconds (GPS) or 2-ms units (GLONASS)
  uint8_t l1_cnr = 0;            // 0.25 dB-Hz
  uint8_t l2_code = 0;
  int32_t l2_pr_diff = 0;          // L2 - L1 pseudorange, 0.02 m
  int32_t l2_phr_minus_l1_pr = 0;  // 0.0005 m
  uint8_t l2_lock = 0;
  uint8_t l2_cnr = 0;
};

struct LegacyObservations {
  static constexpr size_t kMaxSats = 31;  // the satellite count is 5 bits
  // Metres of one unit of the ambiguity field.
  static constexpr double kGpsAmbiguityM = 299792.458;
  static constexpr double kGloAmbiguityM = 599584.916;

  uint16_t msg = 0;
  uint16_t station = 0;
  uint32_t epoch_time = 0;  // GPS: ms of week; GLONASS: ms of the (Moscow) day
  uint8_t sync = 0;         // more messages of this epoch follow
  uint8_t nsat = 0;         // as sent
  uint8_t smoothing = 0;
  uint8_t smoothing_interval = 0;
  uint8_t sats_read = 0;  // satellites read whole
  std::array<LegacySat, kMaxSats> sats{};

  bool Glonass() const { return msg >= 1009 && msg <= 1012; }
  bool HasL2() const { return msg == 1003 || msg == 1004 || msg == 1011 || msg == 1012; }
  // The ambiguity and the CNRs are sent (1002, 1004, 1010, 1012).
  bool HasAmbiguity() const { return msg % 2 == 0; }

  // The epoch as a GPS time of week (ms); none when the epoch field is out of
  // its range. A GLONASS time of day is put in the day that brings it nearest
  // to `nearTow` (GPS = Moscow time - 3 h + 18 s).
  std::optional<uint32_t> GpsTow(uint32_t nearTow) const;

  // Full L1 pseudorange, m (modulo the ambiguity where none is sent).
  double L1Pseudorange(const LegacySat& s) const;
  // Full L2 pseudorange, m; none when marked invalid.
  std::optional<double> L2Pseudorange(const LegacySat& s) const;
  // Full phase ranges in metres; none when marked invalid.
  std::optional<double> L1PhaseRange(const LegacySat& s) const;
  std::optional<double> L2PhaseRange(const LegacySat& s) const;
  // Carrier frequency of band 1 or 2 (Hz); none for a GLONASS channel field
  // outside 0..20 (k = -7..13).
  std::optional<double> Frequency(const LegacySat& s, int band) const;
  // RINEX 3 code of the band's signal ("1C", "2W", ...); "" where none applies.
  const char* SignalCode(const LegacySat& s, int band) const;
};

}  // namespace rtcm
