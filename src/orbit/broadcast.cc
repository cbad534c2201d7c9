/*
 * Turns decoded RTCM ephemeris records into orbit::Ephemeris values and computes satellite
 * positions from them. EphemerisOf dispatches on the record's type, reads each system's health
 * flags and fit span, and hands the Kepler-type systems to Kepler and GLONASS to Glonass. Both
 * reject satellite numbers outside 1..63 and unusable orbits, and place the reference time in GPS
 * seconds relative to the data time. KeplerPosition evaluates the broadcast elements directly,
 * while GloIntegrate advances a GLONASS state with Runge–Kutta steps built on GloDerivative.
 */
#include "orbit/broadcast.h"

#include <cmath>

#include "orbit/gps_time.h"

namespace orbit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBdsBehindGpsS = 14;
constexpr double kMoscowAheadOfUtcS = 10800;

// Gravitational constant and the Earth's rotation rate each document gives.
struct Earth {
  double gm;     // m³/s²
  double omega;  // rad/s
};
constexpr Earth kGpsEarth{3.986005e14, 7.2921151467e-5};  // GPS, QZSS, NavIC
constexpr Earth kGalEarth{3.986004418e14, 7.2921151467e-5};
constexpr Earth kBdsEarth{3.986004418e14, 7.292115e-5};  // CGCS2000

// PZ-90.
constexpr double kGloGm = 3.9860044e14;
constexpr double kGloOmega = 7.292115e-5;
constexpr double kGloAe = 6378136.0;
constexpr double kGloJ2 = 1.0826257e-3;

Earth EarthOf(char sys) {
  switch (sys) {
    case 'E':
      return kGalEarth;
    case 'C':
      return kBdsEarth;
    default:
      return kGpsEarth;
  }
}

// BeiDou's GEO satellites: 1–5 and 59–63.
bool IsBeiDouGeo(int prn) { return prn <= 5 || prn >= 59; }

// An sqrt_a above 1000 means a semi-major axis above 1e6 m. The eccentricity bound keeps sqrt(1 -
// e²) in KeplerPosition real and the Newton step's denominator positive.
bool UsableOrbit(const rtcm::KeplerOrbit& o) { return o.sqrt_a > 1000 && o.e >= 0 && o.e < 1; }

std::optional<Ephemeris> Kepler(char sys, int64_t sat, const rtcm::KeplerOrbit& o, int64_t iod,
                                double dataGps, bool healthy, double halfFit) {
  if (sat < 1 || sat > 63 || !UsableOrbit(o)) return std::nullopt;
  // BeiDou counts its week from a GPS week start, 14 s late.
  const double lag = sys == 'C' ? kBdsBehindGpsS : 0;
  KeplerEphemeris k;
  k.sat = SatId{sys, static_cast<uint8_t>(sat)};
  k.orbit = o;
  // o.toe is in the system's seconds of week. After the BeiDou lag is added, it goes to Nearest
  // with the week length and dataGps, so the week is taken from the data time and not from the
  // record.
  k.toe = Nearest(o.toe + lag, kWeekS, 0, dataGps);
  k.iod = iod;
  k.beidouGeo = sys == 'C' && IsBeiDouGeo(static_cast<int>(sat));
  return Ephemeris{k, healthy, halfFit};
}

std::optional<Ephemeris> Glonass(const rtcm::GloEphemeris& g, double dataGps) {
  if (g.sat < 1 || g.sat > 63) return std::nullopt;
  // tb is a Moscow time of day: UTC + 3 h, on the day nearest the data.
  const double leap = LeapSeconds(dataGps);
  GloEphemeris e;
  e.sat = SatId{'R', static_cast<uint8_t>(g.sat)};
  // Example: a tb of 10800 s of the Moscow day is 0 s UTC. Adding the leap seconds turns that into
  // GPS time of day before Nearest picks the day nearest dataGps.
  e.tb = Nearest(g.tb - kMoscowAheadOfUtcS + leap, kDayS, 0, dataGps);
  constexpr double kKm = 1000;
  // The record's state is in kilometres (km/s, km/s²); GloDerivative and the integration work in
  // metres.
  e.pos = {g.pos_x * kKm, g.pos_y * kKm, g.pos_z * kKm};
  e.vel = {g.vel_x * kKm, g.vel_y * kKm, g.vel_z * kKm};
  e.acc = {g.acc_x * kKm, g.acc_y * kKm, g.acc_z * kKm};
  // A position less than 1e7 m from the Earth's centre cannot be an orbit, so the record is
  // dropped just like one with a bad satellite number.
  if (std::hypot(e.pos.x, e.pos.y, e.pos.z) < 1e7) return std::nullopt;
  // The first bit of Bn marks it unhealthy (receivers set the ln flags of
  // satellites in service); the ephemeris is updated every half hour.
  return Ephemeris{e, g.bn_msb == 0, 1800};
}

// Eccentric anomaly of mean anomaly `m` (Newton's method).
double EccentricAnomaly(double m, double e) {
  // Newton's iteration starts at ea = m. It stops once a step falls below 1e-14 rad or after 30
  // steps, and returns the last estimate either way.
  double ea = m;
  for (int i = 0; i < 30; ++i) {
    const double d = (ea - e * std::sin(ea) - m) / (1 - e * std::cos(ea));
    ea -= d;
    if (std::fabs(d) < 1e-14) break;
  }
  return ea;
}

Vec3 Add(const Vec3& a, const Vec3& b, double f) {
  return {a.x + b.x * f, a.y + b.y * f, a.z + b.z * f};
}

// Position and velocity derivatives of the GLONASS equations of motion in the
// rotating PZ-90 frame.
struct Derivative {
  Vec3 dpos, dvel;
};
// mu is GM/r³ and j is the J2 factor 1.5·J2·GM·ae²/r⁵, so each term is a product with the
// coordinate. The w2 and 2·omega terms are the centrifugal and Coriolis terms of the rotating
// frame, and acc is the ephemeris's luni-solar term, held constant.
Derivative GloDerivative(const Vec3& p, const Vec3& v, const Vec3& acc) {
  const double r2 = p.x * p.x + p.y * p.y + p.z * p.z;
  const double r = std::sqrt(r2);
  const double mu = kGloGm / (r2 * r);
  const double j = 1.5 * kGloJ2 * kGloGm * kGloAe * kGloAe / (r2 * r2 * r);
  const double z2 = 5 * p.z * p.z / r2;
  const double w2 = kGloOmega * kGloOmega;
  Derivative d;
  d.dpos = v;
  d.dvel.x = -mu * p.x - j * p.x * (1 - z2) + w2 * p.x + 2 * kGloOmega * v.y + acc.x;
  d.dvel.y = -mu * p.y - j * p.y * (1 - z2) + w2 * p.y - 2 * kGloOmega * v.x + acc.y;
  d.dvel.z = -mu * p.z - j * p.z * (3 - z2) + acc.z;
  return d;
}

// This is the classic fourth-order Runge–Kutta step: four derivative evaluations with acc fixed,
// then position and velocity advanced together by h/6 times the weighted sum. p and v change in
// place, so k1..k4 must all exist before advance runs.
void RungeKuttaStep(const Vec3& acc, Vec3& p, Vec3& v, double h) {
  const Derivative k1 = GloDerivative(p, v, acc);
  const Derivative k2 = GloDerivative(Add(p, k1.dpos, h / 2), Add(v, k1.dvel, h / 2), acc);
  const Derivative k3 = GloDerivative(Add(p, k2.dpos, h / 2), Add(v, k2.dvel, h / 2), acc);
  const Derivative k4 = GloDerivative(Add(p, k3.dpos, h), Add(v, k3.dvel, h), acc);
  const auto advance = [h](Vec3& out, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    out.x += h / 6 * (a.x + 2 * b.x + 2 * c.x + d.x);
    out.y += h / 6 * (a.y + 2 * b.y + 2 * c.y + d.y);
    out.z += h / 6 * (a.z + 2 * b.z + 2 * c.z + d.z);
  };
  advance(p, k1.dpos, k2.dpos, k3.dpos, k4.dpos);
  advance(v, k1.dvel, k2.dvel, k3.dvel, k4.dvel);
}

}  // namespace

SatId Ephemeris::Sat() const {
  return std::visit([](const auto& e) { return e.sat; }, orbit);
}

double Ephemeris::Reference() const {
  if (const auto* k = std::get_if<KeplerEphemeris>(&orbit)) return k->toe;
  return std::get<GloEphemeris>(orbit).tb;
}

std::optional<Ephemeris> EphemerisOf(const rtcm::Record& r, double dataGps) {
  if (const auto* e = std::get_if<rtcm::GpsEphemeris>(&r)) {
    // GPS's curve fit spans 4 h, or more when the flag is set; QZSS's 2 h.
    const bool qzss = e->msg == 1044;
    // Example: GPS with the fit flag gets 7200 × 1.5 = 10800 s on each side, and QZSS without it
    // gets 3600 s.
    const double halfFit = (qzss ? 3600 : 7200) * (e->fit_interval ? 1.5 : 1.0);
    return Kepler(qzss ? 'J' : 'G', e->sat, *e, e->iode, dataGps, e->sv_health == 0, halfFit);
  }
  if (const auto* e = std::get_if<rtcm::GalEphemeris>(&r)) {
    // Message 1046 is judged by its E1-B and E5b health and data-validity bits, and any other
    // Galileo message by the E5a ones. Any set bit makes the satellite unhealthy.
    const bool healthy = e->msg == 1046 ? (e->e1b_hs | e->e1b_dvs | e->e5b_hs | e->e5b_dvs) == 0
                                        : (e->e5a_hs | e->e5a_dvs) == 0;
    return Kepler('E', e->sat, *e, e->iod_nav, dataGps, healthy, 7200);
  }
  if (const auto* e = std::get_if<rtcm::BdsEphemeris>(&r)) {
    // Updated every hour.
    return Kepler('C', e->sat, *e, e->aode, dataGps, e->sat_h1 == 0, 3600);
  }
  if (const auto* e = std::get_if<rtcm::NavicEphemeris>(&r)) {
    // Either the L5 or the S flag being set marks the NavIC satellite unhealthy.
    return Kepler('I', e->sat, *e, e->iodec, dataGps, (e->l5_flag | e->s_flag) == 0, 7200);
  }
  if (const auto* e = std::get_if<rtcm::GloEphemeris>(&r)) return Glonass(*e, dataGps);
  return std::nullopt;
}

Vec3 KeplerPosition(const KeplerEphemeris& k, double t) {
  const rtcm::KeplerOrbit& o = k.orbit;
  const Earth earth = EarthOf(k.sat.sys);
  const double a = o.sqrt_a * o.sqrt_a;
  // tk is measured from k.toe in absolute GPS seconds, so it stays small across week rollovers.
  // o.toe, still in seconds of week, only enters the node's Earth-rotation term.
  const double tk = t - k.toe;
  const double n = std::sqrt(earth.gm / (a * a * a)) + o.delta_n;
  const double ea = EccentricAnomaly(o.m0 + n * tk, o.e);
  const double nu = std::atan2(std::sqrt(1 - o.e * o.e) * std::sin(ea), std::cos(ea) - o.e);
  const double phi = nu + o.omega;
  // The sine and cosine of twice the argument of latitude feed the three harmonic corrections to
  // u, r and i.
  const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
  const double u = phi + o.cus * s2 + o.cuc * c2;
  const double r = a * (1 - o.e * std::cos(ea)) + o.crs * s2 + o.crc * c2;
  const double i = o.i0 + o.idot * tk + o.cis * s2 + o.cic * c2;
  const double xp = r * std::cos(u), yp = r * std::sin(u);
  const double ci = std::cos(i), si = std::sin(i);
  if (!k.beidouGeo) {
    // The node is turned back by the Earth's rotation since the week start (earth.omega × o.toe)
    // and since toe, which gives an Earth-fixed position directly.
    const double node = o.omega0 + (o.omega_dot - earth.omega) * tk - earth.omega * o.toe;
    const double cn = std::cos(node), sn = std::sin(node);
    return {xp * cn - yp * ci * sn, xp * sn + yp * ci * cn, yp * si};
  }
  // A GEO's elements are given in a frame inclined −5° about x that does not
  // turn with the Earth since toe.
  const double node = o.omega0 + o.omega_dot * tk - earth.omega * o.toe;
  const double cn = std::cos(node), sn = std::sin(node);
  const double xg = xp * cn - yp * ci * sn, yg = xp * sn + yp * ci * cn, zg = yp * si;
  // The GEO position, computed without the Earth's turn since toe, is rotated by -5° about x and
  // then by earth.omega × tk about z into the Earth-fixed frame.
  const double c5 = std::cos(-5 * kPi / 180), s5 = std::sin(-5 * kPi / 180);
  const double y1 = c5 * yg + s5 * zg, z1 = -s5 * yg + c5 * zg;
  const double cr = std::cos(earth.omega * tk), sr = std::sin(earth.omega * tk);
  return {cr * xg + sr * y1, -sr * xg + cr * y1, z1};
}

GloState GloIntegrate(const GloEphemeris& e, const GloState& from, double t, double maxStep) {
  GloState s = from;
  const double span = t - from.t;
  // The number of steps is the span over maxStep rounded up, so no step exceeds maxStep and h
  // keeps the span's sign. Examples: 900 s with a maxStep of 60 gives 15 steps of 60 s, -90 s
  // gives 2 steps of -45 s, and a span of 0 gives no step and h = 0.
  const int steps = static_cast<int>(std::ceil(std::fabs(span) / maxStep));
  const double h = steps ? span / steps : 0;
  for (int i = 0; i < steps; ++i) RungeKuttaStep(e.acc, s.pos, s.vel, h);
  s.t = t;
  return s;
}

}  // namespace orbit
