#include "rinex/nav_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <variant>

#include "rinex/rinex_text.h"

namespace rinex {

namespace {

constexpr int64_t kWeekS = 604800;
constexpr int64_t kHalfWeekS = 302400;
constexpr int64_t kGpsEpochS = 315964800;   // 1980-01-06
constexpr int64_t kBdsEpochS = 1136073600;  // 2006-01-01, BeiDou week 0
constexpr int64_t kGalWeekOffset = 1024;    // GPS week of Galileo week 0
constexpr int64_t kBdsBehindGpsS = 14;
constexpr int64_t kMoscowAheadOfUtcS = 10800;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A week and second of week of a time scale whose week 0 begins at `epochS`.
struct WeekTime {
  int64_t week;
  double sow;
};

WeekTime WeekTimeOf(const util::Time& t, int64_t epochS) {
  const int64_t w = FloorDiv(t.sec - epochS, kWeekS);
  return {w, static_cast<double>(t.sec - epochS - w * kWeekS) + t.nsec * 1e-9};
}

// The transmission time (the data's) in seconds of the record's week, which
// may so be negative or beyond a week, as RINEX asks.
double TransmissionTime(const WeekTime& data, int64_t recordWeek) {
  return static_cast<double>((data.week - recordWeek) * kWeekS) + data.sow;
}

// The full week that `sent` (modulo `modulus`) stands for, nearest to `near`.
int64_t Unfold(int64_t sent, int64_t modulus, int64_t near) {
  const int64_t k = static_cast<int64_t>(
      std::llround(static_cast<double>(near - sent) / static_cast<double>(modulus)));
  return sent + k * modulus;
}

// The week of time of week `t`: the message's `week` (taken as that of its
// reference times), moved by one where that would put `t` more than half a
// week from the data, as a sender that gives the week of transmission does.
int64_t WeekOf(int64_t week, double t, const WeekTime& data) {
  const double off = static_cast<double>((week - data.week) * kWeekS) + t - data.sow;
  if (off > kHalfWeekS) return week - 1;
  if (off < -kHalfWeekS) return week + 1;
  return week;
}

util::Time At(int64_t epochS, int64_t week, double sow) {
  const double s = std::floor(sow);
  return util::Time{epochS + week * kWeekS + static_cast<int64_t>(s), 0};
}

// The nominal accuracy of a URA index in metres, as RINEX asks for it (GPS's
// equations: 2^(1+N/2) to one decimal up to 6, 2^(N-2) up to 14, 6144 beyond);
// BeiDou and NavIC send the same index.
double UraMetres(int64_t index) {
  static constexpr std::array<double, 16> kUra = {2.0,   2.8,   4.0,    5.7,   8.0,   11.3,
                                                  16.0,  32.0,  64.0,   128.0, 256.0, 512.0,
                                                  1024., 2048., 4096.0, 6144.0};
  return kUra[static_cast<size_t>(std::clamp<int64_t>(index, 0, 15))];
}

// Galileo's signal-in-space accuracy index in metres; -1 for "no accuracy
// prediction available" (255) and the reserved indices.
double SisaMetres(int64_t n) {
  if (n < 0) return -1;
  if (n < 50) return static_cast<double>(n) * 0.01;
  if (n < 75) return 0.5 + static_cast<double>(n - 50) * 0.02;
  if (n < 100) return 1.0 + static_cast<double>(n - 75) * 0.04;
  if (n < 126) return 2.0 + static_cast<double>(n - 100) * 0.16;
  return -1;
}

// Lines of four values after the first one of three.
class RecordText {
 public:
  RecordText(char sys, int64_t sat, const util::Time& epoch) {
    char id[8];
    std::snprintf(id, sizeof id, "%c%02d ", sys, static_cast<int>(sat));
    text_ += id;
    AppendNavEpoch(text_, epoch);
  }
  RecordText& operator<<(double v) {
    if (inLine_ == (first_ ? 3 : 4)) {
      text_ += "\n    ";
      inLine_ = 0;
      first_ = false;
    }
    AppendD19(text_, v);
    ++inLine_;
    return *this;
  }
  std::string Done() { return std::move(text_) + "\n"; }

 private:
  std::string text_;
  int inLine_ = 0;
  bool first_ = true;
};

// The broadcast orbit lines 1-4 shared by every Keplerian record, after the
// issue of data.
void Orbit(RecordText& t, const rtcm::KeplerOrbit& o, double iod) {
  t << iod << o.crs << o.delta_n << o.m0;
  t << o.cuc << o.e << o.cus << o.sqrt_a;
  t << o.toe << o.cic << o.omega0 << o.cis;
  t << o.i0 << o.crc << o.omega << o.omega_dot;
}

double D(int64_t v) { return static_cast<double>(v); }

std::string Gps(const rtcm::GpsEphemeris& e, const NavContext& ctx) {
  const bool qzss = e.msg == 1044;
  const WeekTime data = WeekTimeOf(ctx.data_time, kGpsEpochS);
  const int64_t week = Unfold(e.week, 1024, data.week);
  RecordText t(qzss ? 'J' : 'G', e.sat, At(kGpsEpochS, WeekOf(week, e.toc, data), e.toc));
  t << e.af0 << e.af1 << e.af2;
  Orbit(t, e, D(e.iode));
  const int64_t toeWeek = WeekOf(week, e.toe, data);
  t << e.idot << D(e.codes_on_l2) << D(toeWeek)
    << D(qzss ? 1 : e.l2p_data_flag);  // QZSS has no L2 P code: 1 as RINEX asks
  t << UraMetres(e.sv_accuracy) << D(e.sv_health) << e.tgd << D(e.iodc);
  // GPS gives the fit interval in hours (flag 0: four); QZSS the flag itself.
  t << TransmissionTime(data, toeWeek) << (qzss ? D(e.fit_interval) : e.fit_interval ? 6.0 : 4.0);
  return t.Done();
}

std::string Gal(const rtcm::GalEphemeris& e, const NavContext& ctx) {
  const bool inav = e.msg == 1046;
  const WeekTime data = WeekTimeOf(ctx.data_time, kGpsEpochS);
  const int64_t week = Unfold(e.week + kGalWeekOffset, 4096, data.week);
  RecordText t('E', e.sat, At(kGpsEpochS, WeekOf(week, e.toc, data), e.toc));
  t << e.af0 << e.af1 << e.af2;
  Orbit(t, e, D(e.iod_nav));
  // Data sources: I/NAV E1-B (bit 0) and E5b (bit 2), clock for E5b,E1 (bit 9);
  // F/NAV E5a (bit 1), clock for E5a,E1 (bit 8).
  const int64_t sources = inav ? (1 << 0) | (1 << 2) | (1 << 9) : (1 << 1) | (1 << 8);
  const int64_t toeWeek = WeekOf(week, e.toe, data);
  t << e.idot << D(sources) << D(toeWeek) << 0.0;
  const int64_t health = inav ? e.e1b_dvs | e.e1b_hs << 1 | e.e5b_dvs << 6 | e.e5b_hs << 7
                              : e.e5a_dvs << 3 | e.e5a_hs << 4;
  t << SisaMetres(e.sisa) << D(health) << e.bgd_e5a_e1 << (inav ? e.bgd_e5b_e1 : 0.0);
  t << TransmissionTime(data, toeWeek) << 0.0;
  return t.Done();
}

std::string Bds(const rtcm::BdsEphemeris& e, const NavContext& ctx) {
  const WeekTime data = WeekTimeOf(ctx.data_time.AddMillis(-kBdsBehindGpsS * 1000), kBdsEpochS);
  const int64_t week = Unfold(e.week, 8192, data.week);
  RecordText t('C', e.sat, At(kBdsEpochS, WeekOf(week, e.toc, data), e.toc));
  t << e.af0 << e.af1 << e.af2;
  Orbit(t, e, D(e.aode));
  const int64_t toeWeek = WeekOf(week, e.toe, data);
  t << e.idot << 0.0 << D(toeWeek) << 0.0;
  t << UraMetres(e.urai) << D(e.sat_h1) << e.tgd1 << e.tgd2;
  t << TransmissionTime(data, toeWeek) << D(e.aodc);
  return t.Done();
}

std::string Navic(const rtcm::NavicEphemeris& e, const NavContext& ctx) {
  const WeekTime data = WeekTimeOf(ctx.data_time, kGpsEpochS);
  const int64_t week = Unfold(e.week, 1024, data.week);
  RecordText t('I', e.sat, At(kGpsEpochS, WeekOf(week, e.toc, data), e.toc));
  t << e.af0 << e.af1 << e.af2;
  Orbit(t, e, D(e.iodec));
  const int64_t toeWeek = WeekOf(week, e.toe, data);
  t << e.idot << 0.0 << D(toeWeek) << 0.0;
  t << UraMetres(e.ura) << D(e.l5_flag << 1 | e.s_flag) << e.tgd << 0.0;
  t << TransmissionTime(data, toeWeek) << 0.0;
  return t.Done();
}

std::string Glo(const rtcm::GloEphemeris& e, const NavContext& ctx) {
  // GLONASS times are Moscow times of day: UTC + 3 h, dated by the data's UTC day.
  const int64_t utc = ctx.data_time.sec - ctx.leap_seconds;
  auto nearest = [utc](double moscowTod) {
    const int64_t tod = static_cast<int64_t>(std::floor(moscowTod)) - kMoscowAheadOfUtcS;
    const int64_t before = FloorDiv(utc - tod, 86400) * 86400 + tod;  // at or before utc
    return utc - before <= before + 86400 - utc ? before : before + 86400;
  };
  const int64_t toc = nearest(e.tb);
  const int64_t frame = nearest(e.tk);
  // Message frame time in seconds of the UTC week (a week that starts on Sunday).
  const double frameOfWeek =
      static_cast<double>(frame - FloorDiv(frame - kGpsEpochS, kWeekS) * kWeekS - kGpsEpochS);
  RecordText t('R', e.sat, util::Time{toc, 0});
  t << -e.tau_n << e.gamma_n << frameOfWeek;
  t << e.pos_x << e.vel_x << e.acc_x << D(e.bn_msb);
  t << e.pos_y << e.vel_y << e.acc_y << e.freq_channel;
  t << e.pos_z << e.vel_z << e.acc_z << D(e.en);
  // Status flags: M (bits 0-1), P1 (2-3), P2 (4), P3 (5).
  const int64_t status = (e.m & 3) | (e.p1 & 3) << 2 | (e.p2 & 1) << 4 | (e.p3 & 1) << 5;
  t << D(status) << e.delta_tau_n << D(e.ft) << D(e.ln3);
  return t.Done();
}

}  // namespace

const char* NavMessageType(const rtcm::Record& r) {
  if (std::holds_alternative<rtcm::GpsEphemeris>(r)) return "LNAV";
  if (const auto* e = std::get_if<rtcm::GalEphemeris>(&r)) return e->msg == 1045 ? "FNAV" : "INAV";
  if (const auto* e = std::get_if<rtcm::BdsEphemeris>(&r)) {
    // The geostationary satellites send D2.
    return e->sat <= 5 || e->sat >= 59 ? "D2" : "D1";
  }
  if (std::holds_alternative<rtcm::NavicEphemeris>(r)) return "LNAV";
  if (std::holds_alternative<rtcm::GloEphemeris>(r)) return "FDMA";
  return "";
}

std::optional<NavKey> KeyOf(const rtcm::Record& r) {
  if (const auto* e = std::get_if<rtcm::GpsEphemeris>(&r))
    return NavKey{e->msg == 1044 ? 'J' : 'G', static_cast<int>(e->sat), e->msg, e->iode, e->toe};
  if (const auto* e = std::get_if<rtcm::GalEphemeris>(&r))
    return NavKey{'E', static_cast<int>(e->sat), e->msg, e->iod_nav, e->toe};
  if (const auto* e = std::get_if<rtcm::BdsEphemeris>(&r))
    return NavKey{'C', static_cast<int>(e->sat), e->msg, e->aode, e->toe};
  if (const auto* e = std::get_if<rtcm::NavicEphemeris>(&r))
    return NavKey{'I', static_cast<int>(e->sat), e->msg, e->iodec, e->toe};
  if (const auto* e = std::get_if<rtcm::GloEphemeris>(&r))
    return NavKey{'R', static_cast<int>(e->sat), e->msg, 0, e->tb};
  return std::nullopt;
}

std::string NavRecordText(const rtcm::Record& r, const NavContext& ctx) {
  if (const auto* e = std::get_if<rtcm::GpsEphemeris>(&r)) return Gps(*e, ctx);
  if (const auto* e = std::get_if<rtcm::GalEphemeris>(&r)) return Gal(*e, ctx);
  if (const auto* e = std::get_if<rtcm::BdsEphemeris>(&r)) return Bds(*e, ctx);
  if (const auto* e = std::get_if<rtcm::NavicEphemeris>(&r)) return Navic(*e, ctx);
  if (const auto* e = std::get_if<rtcm::GloEphemeris>(&r)) return Glo(*e, ctx);
  return {};
}

}  // namespace rinex
