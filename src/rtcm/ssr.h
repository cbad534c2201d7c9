// State-space corrections: the RTCM SSR messages 1057–1068 (GPS, GLONASS) and
// 1240–1263 (Galileo, QZSS, SBAS, BeiDou), and the IGS SSR messages carried in
// message 4076. Orbit, clock, combined orbit and clock, URA, high-rate clock,
// code bias and (IGS only) phase bias; every field as sent, corrections scaled
// to SI units (m, m/s, m/s², rad, rad/s).
//
// One record type for all of them: which fields a message carries is given by
// its layout (LayoutOf), header and satellite fields as tables that the
// decoder reads and the writers walk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtcm/field_table.h"

namespace rtcm {

enum class SsrKind : uint8_t {
  kOrbit,
  kClock,
  kCodeBias,
  kCombined,  // orbit and clock
  kUra,
  kHighRateClock,
  kPhaseBias,  // IGS SSR only here
  kOther,      // an IGS SSR subtype without a satellite list of ours (VTEC, ...)
};

const char* SsrKindName(SsrKind k);

struct SsrHeader {
  int64_t igs_version = 0;      // IGS SSR only
  int64_t igs_subtype = 0;      // IGS SSR only: 21 GPS orbit, 22 clock, ...
  int64_t epoch_time = 0;       // s: of the GPS (Galileo, QZSS, SBAS) week, of the BDT
                                // week, of the GLONASS day; IGS SSR: GPS seconds of week
  int64_t update_interval = 0;  // the 4-bit index; UpdateIntervalSeconds gives seconds
  int64_t multiple = 0;         // more messages of this epoch and type follow
  int64_t datum = 0;            // orbit and combined: 0 ITRF, 1 regional
  int64_t iod_ssr = 0;
  int64_t provider = 0;
  int64_t solution = 0;
  int64_t dispersive_consistency = 0;  // IGS phase bias
  int64_t mw_consistency = 0;          // IGS phase bias: Melbourne–Wübbena
  int64_t nsat = 0;                    // as sent
};

struct SsrSat {
  int64_t sat_id = 0;
  int64_t iode = 0;        // IODE (GPS, QZSS), IOD (GLONASS), IODnav (Galileo), IOD (BeiDou)
  int64_t toe_modulo = 0;  // BeiDou toe, SBAS t0: as sent
  int64_t iodcrc = 0;      // SBAS; BeiDou in the drafted form (FitBdsIod)
  double radial = 0, along = 0, cross = 0;              // m
  double dot_radial = 0, dot_along = 0, dot_cross = 0;  // m/s
  double c0 = 0, c1 = 0, c2 = 0;                        // clock: m, m/s, m/s²
  double high_rate_clock = 0;                           // m
  int64_t ura = 0;                                      // class (3 bits) and value (3 bits)
  int64_t nbias = 0;                                    // as sent
  double yaw = 0, yaw_rate = 0;                         // phase bias: rad, rad/s
  uint16_t first_bias = 0;  // index of its first entry in SsrMessage::biases
  uint8_t biases_read = 0;
};

struct SsrBias {
  int64_t signal = 0;         // the signal and tracking mode identifier as sent
  int64_t integer = 0;        // phase: signal integer indicator
  int64_t wide_lane = 0;      // phase: wide-lane integer indicator
  int64_t discontinuity = 0;  // phase: discontinuity counter
  double bias = 0;            // m
};

// Which fields a message sends, in order.
struct SsrLayout {
  static constexpr size_t kMaxHeader = 12;
  static constexpr size_t kMaxSat = 16;
  static constexpr size_t kMaxBias = 5;
  char system = 0;  // RINEX letter: G R E J S C
  SsrKind kind = SsrKind::kOther;
  bool igs = false;
  std::array<Field<SsrHeader>, kMaxHeader> header{};
  uint8_t headerCount = 0;
  std::array<Field<SsrSat>, kMaxSat> sat{};  // per satellite; biases follow its nbias
  uint8_t satCount = 0;
  std::array<Field<SsrBias>, kMaxBias> bias{};  // per bias, nbias times
  uint8_t biasCount = 0;

  std::span<const Field<SsrHeader>> Header() const { return {header.data(), headerCount}; }
  std::span<const Field<SsrSat>> Sat() const { return {sat.data(), satCount}; }
  std::span<const Field<SsrBias>> Bias() const { return {bias.data(), biasCount}; }
};

struct SsrMessage {
  static constexpr size_t kMaxSats = 63;  // the count is 6 bits (4 for QZSS)

  uint16_t msg = 0;
  SsrLayout layout;
  SsrHeader header;
  bool header_read = false;     // the whole header lay inside the message
  std::vector<SsrSat> sats;     // satellites read whole
  std::vector<SsrBias> biases;  // of the satellites read whole, in order

  std::span<const SsrBias> BiasesOf(const SsrSat& s) const {
    return {biases.data() + s.first_bias, s.biases_read};
  }
};

// The message is one of the SSR messages above (4076 whatever its subtype).
bool IsSsr(uint16_t msg);
// The layout of `msg` (for 4076, of IGS SSR subtype `igsSubtype`); none for a
// message number that is not SSR.
std::optional<SsrLayout> LayoutOf(uint16_t msg, uint8_t igsSubtype = 0);

// BeiDou orbit and combined messages come in two forms: the toe modulo with
// an 8-bit IOD, and (as drafted before the message was adopted, and still
// sent) with a 24-bit IODCRC instead. Switches `l` to the second form when
// only that fills a message of `messageBits` with `nsat` satellites exactly.
void FitBdsIod(SsrLayout& l, int64_t nsat, size_t messageBits);

// Seconds of an update interval index; 0 outside 0..15.
double UpdateIntervalSeconds(int64_t index);
// URA in metres from the 6-bit field; none for 0 (undefined) and 63 (above 5.4665 m).
std::optional<double> UraMetres(int64_t ura);
// RINEX code ("1C") of a bias's signal identifier for the system's RTCM SSR
// table (IGS SSR has its own); "" where the table has none.
const char* SsrSignalCode(char system, bool igs, int64_t signal);

// The outputs' name of a system letter ("GPS", "GLO", "GAL", "QZS", "SBAS",
// "BDS"); "" for any other letter.
const char* GnssNameOf(char system);

}  // namespace rtcm
