// Broadcast ephemerides: 1019 GPS, 1044 QZSS, 1042 BeiDou, 1045 Galileo F/NAV,
// 1046 Galileo I/NAV, 1041 NavIC, 1020 GLONASS. Every field of the message, in
// the units a RINEX navigation file gives it (seconds, metres, radians where
// the message sends semicircles, sqrt(m); GLONASS km, km/s, km/s²), named like
// RINEX's quantity. Integers (IODs, weeks, flags, indices) stay as sent.
#pragma once

#include <cstdint>
#include <span>

#include "rtcm/field_table.h"

namespace rtcm {

// The orbit and clock of the Keplerian messages; which fields a message fills
// is given by its table (FieldsOf).
struct KeplerOrbit {
  double toc = 0;                                    // clock reference time, s of week
  double af0 = 0, af1 = 0, af2 = 0;                  // s, s/s, s/s²
  double crs = 0, delta_n = 0, m0 = 0;               // m, rad/s, rad
  double cuc = 0, e = 0, cus = 0, sqrt_a = 0;        // rad, -, rad, sqrt(m)
  double toe = 0, cic = 0, omega0 = 0, cis = 0;      // s of week, rad, rad, rad
  double i0 = 0, crc = 0, omega = 0, omega_dot = 0;  // rad, m, rad, rad/s
  double idot = 0;                                   // rad/s
};

// 1019 GPS, 1044 QZSS.
struct GpsEphemeris : KeplerOrbit {
  uint16_t msg = 0;
  int64_t sat = 0;          // GPS: PRN; QZSS: satellite ID, PRN 192 + sat
  int64_t week = 0;         // GPS week mod 1024
  int64_t sv_accuracy = 0;  // URA index
  int64_t codes_on_l2 = 0;
  int64_t iode = 0, iodc = 0;
  double tgd = 0;  // s
  int64_t sv_health = 0;
  int64_t l2p_data_flag = 0;  // GPS only
  int64_t fit_interval = 0;   // the flag as sent
};

// 1042 BeiDou.
struct BdsEphemeris : KeplerOrbit {
  uint16_t msg = 0;
  int64_t sat = 0;
  int64_t week = 0;  // BDT week mod 8192
  int64_t urai = 0;
  int64_t aode = 0, aodc = 0;
  double tgd1 = 0, tgd2 = 0;  // s (B1/B3, B2/B3)
  int64_t sat_h1 = 0;         // autonomous health flag
};

// 1045 F/NAV, 1046 I/NAV.
struct GalEphemeris : KeplerOrbit {
  uint16_t msg = 0;
  int64_t sat = 0;
  int64_t week = 0;  // Galileo week mod 4096
  int64_t iod_nav = 0;
  int64_t sisa = 0;                                          // SISA index
  double bgd_e5a_e1 = 0;                                     // s
  double bgd_e5b_e1 = 0;                                     // s, I/NAV only
  int64_t e5a_hs = 0, e5a_dvs = 0;                           // F/NAV only
  int64_t e5b_hs = 0, e5b_dvs = 0, e1b_hs = 0, e1b_dvs = 0;  // I/NAV only
  int64_t reserved = 0;
};

// 1041 NavIC.
struct NavicEphemeris : KeplerOrbit {
  uint16_t msg = 0;
  int64_t sat = 0;
  int64_t week = 0;  // week mod 1024
  int64_t ura = 0;
  double tgd = 0;  // s
  int64_t iodec = 0;
  int64_t reserved1 = 0;
  int64_t l5_flag = 0, s_flag = 0;
  int64_t reserved2 = 0;
};

// 1020 GLONASS.
struct GloEphemeris {
  uint16_t msg = 0;
  int64_t sat = 0;          // slot number
  double freq_channel = 0;  // k, -7..13 (the field holds k + 7)
  int64_t alm_health = 0, alm_health_available = 0;
  int64_t p1 = 0;
  double tk = 0;  // message frame time, s of day (Moscow)
  int64_t bn_msb = 0;
  int64_t p2 = 0;
  double tb = 0;                           // ephemeris reference time, s of day (Moscow)
  double vel_x = 0, pos_x = 0, acc_x = 0;  // km/s, km, km/s²
  double vel_y = 0, pos_y = 0, acc_y = 0;
  double vel_z = 0, pos_z = 0, acc_z = 0;
  int64_t p3 = 0;
  double gamma_n = 0;  // relative frequency bias
  int64_t p = 0;
  int64_t ln3 = 0;         // health flag of the third string
  double tau_n = 0;        // clock bias, s, as sent (RINEX gives -tau_n)
  double delta_tau_n = 0;  // s
  int64_t en = 0;          // age of the data, days
  int64_t p4 = 0;
  int64_t ft = 0;  // accuracy index
  int64_t nt = 0;  // day in the four-year period
  int64_t m = 0;   // satellite type
  int64_t additional_data = 0;
  int64_t na = 0;      // calendar day of the almanac
  double tau_c = 0;    // s
  int64_t n4 = 0;      // four-year period
  double tau_gps = 0;  // s
  int64_t ln5 = 0;     // health flag of the fifth string
  int64_t reserved = 0;
};

std::span<const Field<GpsEphemeris>> FieldsOf(const GpsEphemeris& e);
std::span<const Field<BdsEphemeris>> FieldsOf(const BdsEphemeris& e);
std::span<const Field<GalEphemeris>> FieldsOf(const GalEphemeris& e);
std::span<const Field<NavicEphemeris>> FieldsOf(const NavicEphemeris& e);
std::span<const Field<GloEphemeris>> FieldsOf(const GloEphemeris& e);

}  // namespace rtcm
