#include "rinex/rinex_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rinex {

void AppendD19(std::string& out, double v) {
  if (v == 0 || !std::isfinite(v)) {
    out += "  .000000000000D+00";
    return;
  }
  // d.ddddddddddde±x rounded once by printf, then moved one place: .dddddddddddd D x+1.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.11e", std::fabs(v));
  const int exp = std::atoi(buf + 14) + 1;
  char field[40];
  std::snprintf(field, sizeof field, "%3s%c%.11sD%c%02d", v < 0 ? " -." : "  .", buf[0], buf + 2,
                exp < 0 ? '-' : '+', std::abs(exp));
  out += field;
}

void AppendNavEpoch(std::string& out, const util::Time& t) {
  const util::CivilTime c = t.Civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld %02d %02d %02d %02d %02d", static_cast<long long>(c.year),
                c.month, c.day, c.hour, c.minute, c.second);
  out += buf;
}

void AppendHeaderLine(std::string& out, std::string_view text, std::string_view label) {
  std::string line(text.substr(0, 60));
  line.resize(60, ' ');
  out += line;
  out += label;
  out += '\n';
}

}  // namespace rinex
