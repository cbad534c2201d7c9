// ECEF to geodetic coordinates on the WGS-84 ellipsoid.
#pragma once

namespace gis {

constexpr double RE_WGS84 = 6378137.0;
constexpr double E2_WGS84 = 0.006694379990141317;  // f * (2 - f), f = 1 / 298.257223563
constexpr double PI = 3.141592653589793;

struct GeoPos {
  double lat = 0;  // radians
  double lon = 0;  // radians
  double h = 0;    // metres above the ellipsoid
};

// Geodetic position of ECEF point (x, y, z) in metres. Points on the polar axis
// get longitude 0; z = 0 there counts as the south pole.
GeoPos Ecef2Pos(double x, double y, double z);

// Radians to degrees.
constexpr double R2D(double rad) { return rad * 180.0 / PI; }

}  // namespace gis
