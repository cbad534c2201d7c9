// Station and system messages: 1013 system parameters, 1029 text, 1032
// physical reference station position, 1230 GLONASS code-phase biases.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rtcm {

// 1013.
struct SystemParameters {
  static constexpr size_t kMaxAnnounced = 31;  // the count is 5 bits

  struct Announced {
    uint16_t msg = 0;
    uint8_t sync = 0;     // sent with others of the same epoch
    double interval = 0;  // transmission interval, s
  };

  uint16_t station = 0;
  uint32_t mjd = 0;             // modified Julian day
  uint32_t seconds_of_day = 0;  // UTC
  uint8_t count = 0;            // announced messages, as sent
  int32_t leap_seconds = 0;
  uint8_t announced_read = 0;
  std::array<Announced, kMaxAnnounced> announced{};
};

// 1029.
struct TextMessage {
  uint16_t station = 0;
  uint32_t mjd = 0;
  uint32_t seconds_of_day = 0;
  uint8_t characters = 0;  // as sent
  uint8_t code_units = 0;  // bytes of UTF-8, as sent
  std::string text;        // the bytes read, as sent (UTF-8)
};

// 1032.
struct PhysicalStation {
  uint16_t station = 0;  // the non-physical (virtual) station
  uint16_t physical_station = 0;
  uint8_t itrf_year = 0;
  double x = 0, y = 0, z = 0;  // antenna reference point, ECEF, m
};

// 1230.
struct GloCodePhaseBias {
  // The four signals in the order of the mask, first bit first.
  static constexpr const char* kSignals[4] = {"1C", "1P", "2C", "2P"};
  uint16_t station = 0;
  uint8_t indicator = 0;  // 1: the biases are aligned
  uint8_t reserved = 0;
  uint8_t mask = 0;               // 4 bits, L1 C/A first
  std::array<int16_t, 4> bias{};  // 0.02 m, by signal of kSignals (where the mask has it)
};

}  // namespace rtcm
