#include "input/gga.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace input {

namespace {

// The whole of `text` as a finite number.
std::optional<double> Number(std::string_view text) {
  const std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool Plausible(const GgaPosition& p) {
  return p.latitude >= -90 && p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180 &&
         p.height > -12000 && p.height < 100000;
}

// Degrees as NMEA's [d]ddmm.mmmmm and its hemisphere letter.
std::string Angle(double degrees, int width, char positive, char negative) {
  const char side = degrees < 0 ? negative : positive;
  // Rounded once, in minutes, so that 59.999995' carries into the degrees.
  const long long tenmillionths = std::llround(std::fabs(degrees) * 60 * 100000);
  const long long whole = tenmillionths / (60 * 100000);
  const long long minutes = tenmillionths % (60 * 100000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld%02lld.%05lld,%c", width, whole, minutes / 100000,
                minutes % 100000, side);
  return buf;
}

}  // namespace

std::optional<GgaPosition> ParseGgaPosition(std::string_view text) {
  const size_t a = text.find(',');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = text.find(',', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const auto lat = Number(text.substr(0, a));
  const auto lon = Number(text.substr(a + 1, b - a - 1));
  const auto h = Number(text.substr(b + 1));
  if (!lat || !lon || !h) return std::nullopt;
  const GgaPosition p{*lat, *lon, *h};
  if (!Plausible(p)) return std::nullopt;
  return p;
}

std::optional<GgaPosition> TablePosition(std::string_view latitude, std::string_view longitude) {
  const auto lat = Number(latitude);
  auto lon = Number(longitude);
  if (!lat || !lon) return std::nullopt;
  if (*lon > 180 && *lon <= 360) *lon -= 360;
  const GgaPosition p{*lat, *lon, 0};
  if (!Plausible(p)) return std::nullopt;
  return p;
}

std::string GgaSentence(const GgaPosition& p, std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto since_midnight = at.time_since_epoch() % days(1);
  const long long centis = duration_cast<milliseconds>(since_midnight).count() / 10;
  char time[48];  // room for any value the format could take
  std::snprintf(time, sizeof time, "%02lld%02lld%02lld.%02lld", centis / 360000, centis / 6000 % 60,
                centis / 100 % 60, centis % 100);
  char height[32];
  std::snprintf(height, sizeof height, "%.3f", p.height);
  const std::string body = "GPGGA," + std::string(time) + "," + Angle(p.latitude, 2, 'N', 'S') +
                           "," + Angle(p.longitude, 3, 'E', 'W') + ",1,12,1.0," + height +
                           ",M,0.000,M,,";
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

}  // namespace input
