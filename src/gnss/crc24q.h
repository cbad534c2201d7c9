// CRC-24Q of RTCM 3 frames: polynomial 0x1864CFB, initial value 0, no reflection,
// no final inversion. CRC24Q adds one byte by one table lookup; CRC24QSliced adds
// eight bytes per step with eight tables (slicing); CRC24QClmul folds sixteen
// bytes per step by carry-less multiplication where the CPU has it. CRC24QBuf
// picks the fastest form for the length and the CPU; all give the same value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gnss {

namespace detail {
using Crc24QTables = std::array<std::array<uint32_t, 256>, 8>;

// Table k: the CRC of a byte followed by k zero bytes.
constexpr Crc24QTables MakeCrc24QTables() {
  Crc24QTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
    t[0][i] = crc & 0xFFFFFF;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t prev = t[k - 1][i];
      t[k][i] = ((prev << 8) & 0xFFFFFF) ^ t[0][(prev >> 16) & 0xFF];
    }
  }
  return t;
}
inline constexpr Crc24QTables kCrc24QTables = MakeCrc24QTables();
inline constexpr const std::array<uint32_t, 256>& kCrc24QTable = kCrc24QTables[0];

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
}  // namespace detail

// One step: the CRC after `byte` has been added to `crc`.
inline uint32_t CRC24Q(uint32_t crc, uint8_t byte) {
  return ((crc << 8) & 0xFFFFFF) ^ detail::kCrc24QTable[((crc >> 16) ^ byte) & 0xFF];
}

// CRC-24Q of a byte sequence by sliced tables, continuing from `crc`.
inline uint32_t CRC24QSliced(std::span<const uint8_t> bytes, uint32_t crc = 0) {
  const auto& t = detail::kCrc24QTables;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  // The register's three bytes meet the first three of each group of eight;
  // every byte's share after the rest of the group comes from its own table.
  while (n >= 8) {
    const uint32_t hi = (crc << 8) ^ detail::LoadBigEndian32(p);
    const uint32_t lo = detail::LoadBigEndian32(p + 4);
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
          t[3][lo >> 24] ^ t[2][(lo >> 16) & 0xFF] ^ t[1][(lo >> 8) & 0xFF] ^ t[0][lo & 0xFF];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = CRC24Q(crc, *p++);
  return crc;
}

// True when this build has the carry-less form and the CPU runs it.
bool Crc24QClmulAvailable();

// CRC-24Q of a byte sequence, starting from 0, by carry-less multiplication;
// the sliced form where Crc24QClmulAvailable() is false.
uint32_t CRC24QClmul(std::span<const uint8_t> bytes);

namespace detail {
// Set once at start-up (crc24q_clmul.cc); reads false before that, which only
// means the sliced form.
extern bool gCrc24QUseClmul;
// Below this length the tables are as fast: the carry-less form pays a fixed
// cost for its final reduction.
inline constexpr size_t kCrc24QClmulMinLen = 32;
uint32_t Crc24QClmulUnchecked(const uint8_t* p, size_t n);
}  // namespace detail

// CRC-24Q of a byte sequence, starting from 0.
inline uint32_t CRC24QBuf(std::span<const uint8_t> bytes) {
  if (bytes.size() >= detail::kCrc24QClmulMinLen && detail::gCrc24QUseClmul) {
    return detail::Crc24QClmulUnchecked(bytes.data(), bytes.size());
  }
  return CRC24QSliced(bytes);
}

}  // namespace gnss
