#include "rtcm/ephemeris.h"

namespace rtcm {

namespace {

constexpr Coding U = Coding::kUnsigned;
constexpr Coding S = Coding::kSigned;
constexpr Coding SM = Coding::kSignMagnitude;
constexpr double kSc = kSemicircle;

// 2^n.
constexpr double P2(int n) {
  double v = 1;
  for (; n > 0; --n) v *= 2;
  for (; n < 0; ++n) v /= 2;
  return v;
}

// The tables start behind the message number.

using G = GpsEphemeris;
constexpr Field<G> kGps1019[] = {
    Int<G>("sat_id", 6, &G::sat),
    Int<G>("week", 10, &G::week),
    Int<G>("sv_accuracy", 4, &G::sv_accuracy),
    Int<G>("codes_on_l2", 2, &G::codes_on_l2),
    Real<G>("idot", 14, S, P2(-43) * kSc, &G::idot),
    Int<G>("iode", 8, &G::iode),
    Real<G>("toc", 16, U, P2(4), &G::toc),
    Real<G>("af2", 8, S, P2(-55), &G::af2),
    Real<G>("af1", 16, S, P2(-43), &G::af1),
    Real<G>("af0", 22, S, P2(-31), &G::af0),
    Int<G>("iodc", 10, &G::iodc),
    Real<G>("crs", 16, S, P2(-5), &G::crs),
    Real<G>("delta_n", 16, S, P2(-43) * kSc, &G::delta_n),
    Real<G>("m0", 32, S, P2(-31) * kSc, &G::m0),
    Real<G>("cuc", 16, S, P2(-29), &G::cuc),
    Real<G>("e", 32, U, P2(-33), &G::e),
    Real<G>("cus", 16, S, P2(-29), &G::cus),
    Real<G>("sqrt_a", 32, U, P2(-19), &G::sqrt_a),
    Real<G>("toe", 16, U, P2(4), &G::toe),
    Real<G>("cic", 16, S, P2(-29), &G::cic),
    Real<G>("omega0", 32, S, P2(-31) * kSc, &G::omega0),
    Real<G>("cis", 16, S, P2(-29), &G::cis),
    Real<G>("i0", 32, S, P2(-31) * kSc, &G::i0),
    Real<G>("crc", 16, S, P2(-5), &G::crc),
    Real<G>("omega", 32, S, P2(-31) * kSc, &G::omega),
    Real<G>("omega_dot", 24, S, P2(-43) * kSc, &G::omega_dot),
    Real<G>("tgd", 8, S, P2(-31), &G::tgd),
    Int<G>("sv_health", 6, &G::sv_health),
    Int<G>("l2p_data_flag", 1, &G::l2p_data_flag),
    Int<G>("fit_interval", 1, &G::fit_interval),
};

constexpr Field<G> kQzs1044[] = {
    Int<G>("sat_id", 4, &G::sat),
    Real<G>("toc", 16, U, P2(4), &G::toc),
    Real<G>("af2", 8, S, P2(-55), &G::af2),
    Real<G>("af1", 16, S, P2(-43), &G::af1),
    Real<G>("af0", 22, S, P2(-31), &G::af0),
    Int<G>("iode", 8, &G::iode),
    Real<G>("crs", 16, S, P2(-5), &G::crs),
    Real<G>("delta_n", 16, S, P2(-43) * kSc, &G::delta_n),
    Real<G>("m0", 32, S, P2(-31) * kSc, &G::m0),
    Real<G>("cuc", 16, S, P2(-29), &G::cuc),
    Real<G>("e", 32, U, P2(-33), &G::e),
    Real<G>("cus", 16, S, P2(-29), &G::cus),
    Real<G>("sqrt_a", 32, U, P2(-19), &G::sqrt_a),
    Real<G>("toe", 16, U, P2(4), &G::toe),
    Real<G>("cic", 16, S, P2(-29), &G::cic),
    Real<G>("omega0", 32, S, P2(-31) * kSc, &G::omega0),
    Real<G>("cis", 16, S, P2(-29), &G::cis),
    Real<G>("i0", 32, S, P2(-31) * kSc, &G::i0),
    Real<G>("crc", 16, S, P2(-5), &G::crc),
    Real<G>("omega", 32, S, P2(-31) * kSc, &G::omega),
    Real<G>("omega_dot", 24, S, P2(-43) * kSc, &G::omega_dot),
    Real<G>("idot", 14, S, P2(-43) * kSc, &G::idot),
    Int<G>("codes_on_l2", 2, &G::codes_on_l2),
    Int<G>("week", 10, &G::week),
    Int<G>("sv_accuracy", 4, &G::sv_accuracy),
    Int<G>("sv_health", 6, &G::sv_health),
    Real<G>("tgd", 8, S, P2(-31), &G::tgd),
    Int<G>("iodc", 10, &G::iodc),
    Int<G>("fit_interval", 1, &G::fit_interval),
};

using B = BdsEphemeris;
constexpr Field<B> kBds1042[] = {
    Int<B>("sat_id", 6, &B::sat),
    Int<B>("week", 13, &B::week),
    Int<B>("urai", 4, &B::urai),
    Real<B>("idot", 14, S, P2(-43) * kSc, &B::idot),
    Int<B>("aode", 5, &B::aode),
    Real<B>("toc", 17, U, P2(3), &B::toc),
    Real<B>("af2", 11, S, P2(-66), &B::af2),
    Real<B>("af1", 22, S, P2(-50), &B::af1),
    Real<B>("af0", 24, S, P2(-33), &B::af0),
    Int<B>("aodc", 5, &B::aodc),
    Real<B>("crs", 18, S, P2(-6), &B::crs),
    Real<B>("delta_n", 16, S, P2(-43) * kSc, &B::delta_n),
    Real<B>("m0", 32, S, P2(-31) * kSc, &B::m0),
    Real<B>("cuc", 18, S, P2(-31), &B::cuc),
    Real<B>("e", 32, U, P2(-33), &B::e),
    Real<B>("cus", 18, S, P2(-31), &B::cus),
    Real<B>("sqrt_a", 32, U, P2(-19), &B::sqrt_a),
    Real<B>("toe", 17, U, P2(3), &B::toe),
    Real<B>("cic", 18, S, P2(-31), &B::cic),
    Real<B>("omega0", 32, S, P2(-31) * kSc, &B::omega0),
    Real<B>("cis", 18, S, P2(-31), &B::cis),
    Real<B>("i0", 32, S, P2(-31) * kSc, &B::i0),
    Real<B>("crc", 18, S, P2(-6), &B::crc),
    Real<B>("omega", 32, S, P2(-31) * kSc, &B::omega),
    Real<B>("omega_dot", 24, S, P2(-43) * kSc, &B::omega_dot),
    Real<B>("tgd1", 10, S, 1e-10, &B::tgd1),
    Real<B>("tgd2", 10, S, 1e-10, &B::tgd2),
    Int<B>("sat_h1", 1, &B::sat_h1),
};

using E = GalEphemeris;
// Up to the first group delay, F/NAV and I/NAV alike.
#define RTCM_GALILEO_COMMON                                                                       \
  Int<E>("sat_id", 6, &E::sat), Int<E>("week", 12, &E::week), Int<E>("iod_nav", 10, &E::iod_nav), \
      Int<E>("sisa", 8, &E::sisa), Real<E>("idot", 14, S, P2(-43) * kSc, &E::idot),               \
      Real<E>("toc", 14, U, 60, &E::toc), Real<E>("af2", 6, S, P2(-59), &E::af2),                 \
      Real<E>("af1", 21, S, P2(-46), &E::af1), Real<E>("af0", 31, S, P2(-34), &E::af0),           \
      Real<E>("crs", 16, S, P2(-5), &E::crs),                                                     \
      Real<E>("delta_n", 16, S, P2(-43) * kSc, &E::delta_n),                                      \
      Real<E>("m0", 32, S, P2(-31) * kSc, &E::m0), Real<E>("cuc", 16, S, P2(-29), &E::cuc),       \
      Real<E>("e", 32, U, P2(-33), &E::e), Real<E>("cus", 16, S, P2(-29), &E::cus),               \
      Real<E>("sqrt_a", 32, U, P2(-19), &E::sqrt_a), Real<E>("toe", 14, U, 60, &E::toe),          \
      Real<E>("cic", 16, S, P2(-29), &E::cic),                                                    \
      Real<E>("omega0", 32, S, P2(-31) * kSc, &E::omega0),                                        \
      Real<E>("cis", 16, S, P2(-29), &E::cis), Real<E>("i0", 32, S, P2(-31) * kSc, &E::i0),       \
      Real<E>("crc", 16, S, P2(-5), &E::crc), Real<E>("omega", 32, S, P2(-31) * kSc, &E::omega),  \
      Real<E>("omega_dot", 24, S, P2(-43) * kSc, &E::omega_dot),                                  \
      Real<E>("bgd_e5a_e1", 10, S, P2(-32), &E::bgd_e5a_e1)

constexpr Field<E> kGal1045[] = {
    RTCM_GALILEO_COMMON,
    Int<E>("e5a_hs", 2, &E::e5a_hs),
    Int<E>("e5a_dvs", 1, &E::e5a_dvs),
    Int<E>("reserved", 7, &E::reserved),
};
constexpr Field<E> kGal1046[] = {
    RTCM_GALILEO_COMMON,
    Real<E>("bgd_e5b_e1", 10, S, P2(-32), &E::bgd_e5b_e1),
    Int<E>("e5b_hs", 2, &E::e5b_hs),
    Int<E>("e5b_dvs", 1, &E::e5b_dvs),
    Int<E>("e1b_hs", 2, &E::e1b_hs),
    Int<E>("e1b_dvs", 1, &E::e1b_dvs),
    Int<E>("reserved", 2, &E::reserved),
};
#undef RTCM_GALILEO_COMMON

using N = NavicEphemeris;
constexpr Field<N> kNavic1041[] = {
    Int<N>("sat_id", 6, &N::sat),
    Int<N>("week", 10, &N::week),
    Real<N>("af0", 22, S, P2(-31), &N::af0),
    Real<N>("af1", 16, S, P2(-43), &N::af1),
    Real<N>("af2", 8, S, P2(-55), &N::af2),
    Int<N>("ura", 4, &N::ura),
    Real<N>("toc", 16, U, P2(4), &N::toc),
    Real<N>("tgd", 8, S, P2(-31), &N::tgd),
    Real<N>("delta_n", 22, S, P2(-41) * kSc, &N::delta_n),
    Int<N>("iodec", 8, &N::iodec),
    Int<N>("reserved1", 10, &N::reserved1),
    Int<N>("l5_flag", 1, &N::l5_flag),
    Int<N>("s_flag", 1, &N::s_flag),
    Real<N>("cuc", 15, S, P2(-28), &N::cuc),
    Real<N>("cus", 15, S, P2(-28), &N::cus),
    Real<N>("cic", 15, S, P2(-28), &N::cic),
    Real<N>("cis", 15, S, P2(-28), &N::cis),
    Real<N>("crc", 15, S, P2(-4), &N::crc),
    Real<N>("crs", 15, S, P2(-4), &N::crs),
    Real<N>("idot", 14, S, P2(-43) * kSc, &N::idot),
    Real<N>("m0", 32, S, P2(-31) * kSc, &N::m0),
    Real<N>("toe", 16, U, P2(4), &N::toe),
    Real<N>("e", 32, U, P2(-33), &N::e),
    Real<N>("sqrt_a", 32, U, P2(-19), &N::sqrt_a),
    Real<N>("omega0", 32, S, P2(-31) * kSc, &N::omega0),
    Real<N>("omega", 32, S, P2(-31) * kSc, &N::omega),
    Real<N>("omega_dot", 22, S, P2(-41) * kSc, &N::omega_dot),
    Real<N>("i0", 32, S, P2(-31) * kSc, &N::i0),
    Int<N>("reserved2", 4, &N::reserved2),
};

using R = GloEphemeris;
constexpr Field<R> kGlo1020[] = {
    Int<R>("sat_id", 6, &R::sat),
    Real<R>("freq_channel", 5, U, 1, &R::freq_channel, -7),
    Int<R>("alm_health", 1, &R::alm_health),
    Int<R>("alm_health_available", 1, &R::alm_health_available),
    Int<R>("p1", 2, &R::p1),
    Real<R>("tk", 12, Coding::kGlonassTk, 1, &R::tk),
    Int<R>("bn_msb", 1, &R::bn_msb),
    Int<R>("p2", 1, &R::p2),
    Real<R>("tb", 7, U, 900, &R::tb),
    Real<R>("vel_x", 24, SM, P2(-20), &R::vel_x),
    Real<R>("pos_x", 27, SM, P2(-11), &R::pos_x),
    Real<R>("acc_x", 5, SM, P2(-30), &R::acc_x),
    Real<R>("vel_y", 24, SM, P2(-20), &R::vel_y),
    Real<R>("pos_y", 27, SM, P2(-11), &R::pos_y),
    Real<R>("acc_y", 5, SM, P2(-30), &R::acc_y),
    Real<R>("vel_z", 24, SM, P2(-20), &R::vel_z),
    Real<R>("pos_z", 27, SM, P2(-11), &R::pos_z),
    Real<R>("acc_z", 5, SM, P2(-30), &R::acc_z),
    Int<R>("p3", 1, &R::p3),
    Real<R>("gamma_n", 11, SM, P2(-40), &R::gamma_n),
    Int<R>("p", 2, &R::p),
    Int<R>("ln3", 1, &R::ln3),
    Real<R>("tau_n", 22, SM, P2(-30), &R::tau_n),
    Real<R>("delta_tau_n", 5, SM, P2(-30), &R::delta_tau_n),
    Int<R>("en", 5, &R::en),
    Int<R>("p4", 1, &R::p4),
    Int<R>("ft", 4, &R::ft),
    Int<R>("nt", 11, &R::nt),
    Int<R>("m", 2, &R::m),
    Int<R>("additional_data", 1, &R::additional_data),
    Int<R>("na", 11, &R::na),
    Real<R>("tau_c", 32, SM, P2(-31), &R::tau_c),
    Int<R>("n4", 5, &R::n4),
    Real<R>("tau_gps", 22, SM, P2(-30), &R::tau_gps),
    Int<R>("ln5", 1, &R::ln5),
    Int<R>("reserved", 7, &R::reserved),
};

}  // namespace

std::span<const Field<GpsEphemeris>> FieldsOf(const GpsEphemeris& e) {
  if (e.msg == 1044) return kQzs1044;
  return kGps1019;
}
std::span<const Field<BdsEphemeris>> FieldsOf(const BdsEphemeris&) { return kBds1042; }
std::span<const Field<GalEphemeris>> FieldsOf(const GalEphemeris& e) {
  if (e.msg == 1045) return kGal1045;
  return kGal1046;
}
std::span<const Field<NavicEphemeris>> FieldsOf(const NavicEphemeris&) { return kNavic1041; }
std::span<const Field<GloEphemeris>> FieldsOf(const GloEphemeris&) { return kGlo1020; }

}  // namespace rtcm
