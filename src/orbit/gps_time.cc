#include "orbit/gps_time.h"

#include <array>
#include <cmath>

namespace orbit {

int LeapSeconds(double gps) {
  // GPS seconds of the UTC midnights from which each count holds.
  struct Step {
    double from;
    int leap;
  };
  static constexpr std::array<Step, 5> kSteps = {{
      {820108814.0, 14},   // 2006-01-01
      {914803215.0, 15},   // 2009-01-01
      {1025136016.0, 16},  // 2012-07-01
      {1119744017.0, 17},  // 2015-07-01
      {1167264018.0, 18},  // 2017-01-01
  }};
  int leap = 13;
  for (const Step& s : kSteps) {
    if (gps >= s.from) leap = s.leap;
  }
  return leap;
}

double Nearest(double within, double period, double origin, double near) {
  const double k = std::round((near - origin - within) / period);
  return origin + within + k * period;
}

}  // namespace orbit
