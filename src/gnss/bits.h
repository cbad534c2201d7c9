// Bit fields of RTCM 3 messages: any width, not byte aligned, most significant
// bit first. Bit p is bit (7 - p % 8) of byte p / 8.
//
// Every reader throws util::Fault when the field runs past the end of `buf`;
// decoders catch it at their boundary. Nothing is allocated unless it throws.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace gnss {

// Throws the read-past-end fault for a field at `pos` of `len` bits in `size` bytes.
[[noreturn]] void ThrowBitRangeFault(size_t pos, size_t len, size_t size);

// Unsigned field; with len > 64 only its last 64 bits remain; len 0 gives 0.
inline uint64_t GetBitU64(std::span<const uint8_t> buf, size_t pos, size_t len) {
  const size_t end = pos + len;
  if (end > buf.size() * 8 || end < pos) ThrowBitRangeFault(pos, len, buf.size());
  // Most fields: one big-endian load of the 8 bytes around them.
  if (len - 1 < 56 && (pos >> 3) + 8 <= buf.size()) {
    uint64_t w;
    std::memcpy(&w, buf.data() + (pos >> 3), sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return (w << (pos & 7)) >> (64 - len);
  }
  uint64_t v = 0;
  size_t p = pos;
  while (p < end) {
    const unsigned off = static_cast<unsigned>(p & 7);
    const unsigned avail = 8 - off;
    const unsigned take = end - p < avail ? static_cast<unsigned>(end - p) : avail;
    const unsigned bits = (buf[p >> 3] >> (avail - take)) & ((1u << take) - 1u);
    v = (v << take) | bits;
    p += take;
  }
  return v;
}

inline uint32_t GetBitU(std::span<const uint8_t> buf, size_t pos, size_t len) {
  return static_cast<uint32_t>(GetBitU64(buf, pos, len));
}
inline uint16_t GetBitU16(std::span<const uint8_t> buf, size_t pos, size_t len) {
  return static_cast<uint16_t>(GetBitU64(buf, pos, len));
}
inline uint8_t GetBitU8(std::span<const uint8_t> buf, size_t pos, size_t len) {
  return static_cast<uint8_t>(GetBitU64(buf, pos, len));
}

// Two's complement field of width len, sign-extended; a field as wide as the
// result is returned as it is.
inline int64_t GetBitI64(std::span<const uint8_t> buf, size_t pos, size_t len) {
  uint64_t u = GetBitU64(buf, pos, len);
  if (len >= 1 && len <= 63 && ((u >> (len - 1)) & 1u)) u |= ~uint64_t{0} << len;
  return static_cast<int64_t>(u);
}
inline int32_t GetBitI32(std::span<const uint8_t> buf, size_t pos, size_t len) {
  uint32_t u = static_cast<uint32_t>(GetBitU64(buf, pos, len));
  if (len >= 1 && len <= 31 && ((u >> (len - 1)) & 1u)) u |= ~uint32_t{0} << len;
  return static_cast<int32_t>(u);
}
inline int16_t GetBitI16(std::span<const uint8_t> buf, size_t pos, size_t len) {
  return static_cast<int16_t>(GetBitI32(buf, pos, len));
}

}  // namespace gnss
