#include "gis/geodetic.h"

#include <cmath>

namespace gis {

GeoPos Ecef2Pos(double x, double y, double z) {
  const double r2 = x * x + y * y;
  double z0 = z;
  double zk = 0;
  double v = RE_WGS84;
  // Iterates on the z of the normal's foot; |z| <= 0.1 mm is taken as it is.
  while (std::fabs(z0 - zk) > 0.0001) {
    zk = z0;
    const double sinp = z0 / std::sqrt(r2 + z0 * z0);
    v = RE_WGS84 / std::sqrt(1.0 - E2_WGS84 * sinp * sinp);
    z0 = z + v * E2_WGS84 * sinp;
  }
  GeoPos p;
  if (r2 > 1e-12) {
    p.lat = std::atan(z0 / std::sqrt(r2));
    p.lon = std::atan2(y, x);
  } else {
    p.lat = z > 0 ? PI / 2 : -PI / 2;
    p.lon = 0;
  }
  p.h = std::sqrt(r2 + z0 * z0) - v;
  return p;
}

}  // namespace gis
