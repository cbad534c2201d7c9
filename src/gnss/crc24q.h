// CRC-24Q of RTCM 3 frames: polynomial 0x1864CFB, initial value 0, no reflection,
// no final inversion, one table lookup per byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gnss {

namespace detail {
constexpr std::array<uint32_t, 256> MakeCrc24QTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
    t[i] = crc & 0xFFFFFF;
  }
  return t;
}
inline constexpr std::array<uint32_t, 256> kCrc24QTable = MakeCrc24QTable();
}  // namespace detail

// One step: the CRC after `byte` has been added to `crc`.
inline uint32_t CRC24Q(uint32_t crc, uint8_t byte) {
  return ((crc << 8) & 0xFFFFFF) ^ detail::kCrc24QTable[((crc >> 16) ^ byte) & 0xFF];
}

// CRC-24Q of a byte sequence, starting from 0.
inline uint32_t CRC24QBuf(std::span<const uint8_t> bytes) {
  uint32_t crc = 0;
  for (uint8_t b : bytes) crc = CRC24Q(crc, b);
  return crc;
}

}  // namespace gnss
