// The NMEA GGA sentence a client sends its caster so that a network (VRS,
// nearest base) can serve corrections for where it stands.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace input {

struct GgaPosition {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  double height = 0;     // metres, given as the altitude with no geoid separation
};

// "LAT,LON,HEIGHT" in degrees and metres; none when malformed or out of range.
std::optional<GgaPosition> ParseGgaPosition(std::string_view text);

// A caster table's latitude and longitude fields (longitude may run 0..360);
// none when they are no position.
std::optional<GgaPosition> TablePosition(std::string_view latitude, std::string_view longitude);

// "$GPGGA,...*CS\r\n" for `at`, a fix of quality 1 with its checksum.
std::string GgaSentence(const GgaPosition& p, std::chrono::system_clock::time_point at);

}  // namespace input
