// Where a satellite stands in a station's sky: azimuth and elevation from the
// station's ECEF position on the WGS-84 ellipsoid.
#pragma once

#include "orbit/broadcast.h"

namespace orbit {

struct AzEl {
  double az = 0;  // degrees clockwise from north, 0 <= az < 360
  double el = 0;  // degrees above the horizon, -90..90
};

// A station position a sky can be seen from: within a few hundred kilometres
// of the Earth's surface (not the zero position some streams send).
bool PlausibleStation(const Vec3& ecef);

// The angles of a vector in east, north, up.
AzEl AnglesOf(const Vec3& enu);

class Topocentric {
 public:
  explicit Topocentric(const Vec3& station);
  AzEl Look(const Vec3& sat) const { return AnglesOf(Enu(sat)); }
  // The satellite seen from the station in east, north, up, metres.
  Vec3 Enu(const Vec3& sat) const;
  const Vec3& Station() const { return station_; }

 private:
  Vec3 station_;
  // Rows of the rotation from ECEF differences to east, north, up.
  Vec3 east_, north_, up_;
};

}  // namespace orbit
