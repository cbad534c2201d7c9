#include "gis/geodetic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gis {
namespace {

TEST(Ecef2Pos, Table) {
  struct Case {
    double x, y, z;
    double latDeg, lonDeg, h, tolDeg, tolH;
  } cases[] = {
      {RE_WGS84, 0, 0, 0, 0, 0, 1e-12, 1e-9},
      {0, RE_WGS84, 0, 0, 90, 0, 1e-12, 1e-9},
      {0, 0, 0, -90, 0, -6378137, 0, 0},
      {0, 0, -0.00005, -90, 0, -6378137 + 0.00005, 0, 1e-9},  // |z| <= 0.1 mm: not iterated
      {0, 0, 6356752.314245, 90, 0, 0, 0, 1e-6},
      {-2148744.0, 4426641.0, 4044655.0, 39.608597, 115.892486, 86.6467, 5e-7, 5e-5},
  };
  for (const Case& c : cases) {
    const GeoPos p = Ecef2Pos(c.x, c.y, c.z);
    EXPECT_NEAR(R2D(p.lat), c.latDeg, c.tolDeg) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(R2D(p.lon), c.lonDeg, c.tolDeg);
    EXPECT_NEAR(p.h, c.h, c.tolH);
  }
}

TEST(Ecef2Pos, RoundTripsThroughGeodeticToEcef) {
  // Forward formula of the ellipsoid; the inverse must come back within 0.1 mm.
  for (double lat : {-89.9, -45.0, -1.0, 0.0, 12.5, 39.608597, 60.0, 89.9}) {
    for (double lon : {-179.0, -90.0, 0.0, 115.892486, 180.0}) {
      for (double h : {-100.0, 0.0, 86.6467, 8848.0, 20000.0}) {
        const double la = lat * PI / 180, lo = lon * PI / 180;
        const double n = RE_WGS84 / std::sqrt(1 - E2_WGS84 * std::sin(la) * std::sin(la));
        const double x = (n + h) * std::cos(la) * std::cos(lo);
        const double y = (n + h) * std::cos(la) * std::sin(lo);
        const double z = (n * (1 - E2_WGS84) + h) * std::sin(la);
        const GeoPos p = Ecef2Pos(x, y, z);
        EXPECT_NEAR(p.h, h, 1e-4) << lat << " " << lon << " " << h;
        EXPECT_NEAR(p.lat * RE_WGS84, la * RE_WGS84, 1e-4);
        if (std::abs(lat) < 89) {
          EXPECT_NEAR(std::remainder(p.lon - lo, 2 * PI) * RE_WGS84, 0, 1e-4);
        }
      }
    }
  }
}

TEST(R2D, Values) {
  EXPECT_EQ(R2D(PI), 180.0);
  EXPECT_EQ(R2D(0), 0.0);
  EXPECT_DOUBLE_EQ(R2D(-PI / 2), -90.0);
}

}  // namespace
}  // namespace gis
