#include "orbit/topocentric.h"

#include <cmath>

#include "gis/geodetic.h"

namespace orbit {

namespace {

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool PlausibleStation(const Vec3& ecef) {
  const double r = std::sqrt(Dot(ecef, ecef));
  return r > 6.0e6 && r < 7.0e6;
}

Topocentric::Topocentric(const Vec3& station) : station_(station) {
  const gis::GeoPos g = gis::Ecef2Pos(station.x, station.y, station.z);
  const double sp = std::sin(g.lat), cp = std::cos(g.lat);
  const double sl = std::sin(g.lon), cl = std::cos(g.lon);
  east_ = {-sl, cl, 0};
  north_ = {-sp * cl, -sp * sl, cp};
  up_ = {cp * cl, cp * sl, sp};
}

Vec3 Topocentric::Enu(const Vec3& sat) const {
  const Vec3 d{sat.x - station_.x, sat.y - station_.y, sat.z - station_.z};
  return {Dot(east_, d), Dot(north_, d), Dot(up_, d)};
}

AzEl AnglesOf(const Vec3& enu) {
  double az = gis::R2D(std::atan2(enu.x, enu.y));
  if (az < 0) az += 360;
  return AzEl{az, gis::R2D(std::atan2(enu.z, std::hypot(enu.x, enu.y)))};
}

}  // namespace orbit
