// Building RTCM 3 messages and frames for tests, and damaging frames on
// purpose: flip a byte, shrink the payload, make the CRC match again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/rtcm_scan.h"

namespace testsupport {

// Appends big-endian bit fields.
class BitWriter {
 public:
  // A field wider than 64 bits is zero above the value's bits.
  BitWriter& Put(uint64_t v, int len) {
    for (int i = len - 1; i >= 0; --i) PutBit(i < 64 ? (v >> i) & 1u : 0u);
    return *this;
  }
  BitWriter& PutS(int64_t v, int len) { return Put(static_cast<uint64_t>(v), len); }
  BitWriter& PutBytes(std::string_view s) {
    for (unsigned char c : s) Put(c, 8);
    return *this;
  }
  size_t Bits() const { return bits_; }
  // The bits written, the last byte padded with zeros.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void PutBit(unsigned b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// `frame` (preamble, length, payload, CRC) with its CRC computed again over the
// rest, so that only the bytes before it decide what the frame says.
inline std::vector<uint8_t> FixCrc(std::vector<uint8_t> frame) {
  if (frame.size() < 6) return frame;
  const size_t body = frame.size() - 3;
  const uint32_t crc = Crc24q(std::span<const uint8_t>(frame.data(), body));
  frame[body] = static_cast<uint8_t>(crc >> 16);
  frame[body + 1] = static_cast<uint8_t>(crc >> 8);
  frame[body + 2] = static_cast<uint8_t>(crc);
  return frame;
}

// A frame with a good CRC around `payload` (at most 1023 bytes).
inline std::vector<uint8_t> MakeFrame(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f = {0xD3, static_cast<uint8_t>((payload.size() >> 8) & 3),
                            static_cast<uint8_t>(payload.size() & 0xFF)};
  f.insert(f.end(), payload.begin(), payload.end());
  f.insert(f.end(), 3, 0);
  return FixCrc(std::move(f));
}

// `frame` with byte `at` XORed by `mask`; the CRC is left as it was.
inline std::vector<uint8_t> FlipByte(std::vector<uint8_t> frame, size_t at, uint8_t mask = 0x01) {
  frame.at(at) ^= mask;
  return frame;
}

// `frame` with its payload cut to the first `payloadBytes` bytes, the length and
// the CRC written anew: a good frame of a message shorter than its fields.
inline std::vector<uint8_t> ShrinkFrame(const std::vector<uint8_t>& frame, size_t payloadBytes) {
  const size_t have = frame.size() < 6 ? 0 : frame.size() - 6;
  const auto first = frame.begin() + 3;
  return MakeFrame(std::vector<uint8_t>(
      first, first + static_cast<std::ptrdiff_t>(std::min(have, payloadBytes))));
}

}  // namespace testsupport
