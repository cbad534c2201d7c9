// Two upper-case hex digits per byte value, for writers of long hex texts: one
// two-byte copy per byte instead of two lookups and two stores.
#pragma once

#include <array>
#include <cstddef>

namespace util {

inline constexpr std::array<char, 512> kUpperHexPairs = [] {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::array<char, 512> t{};
  for (size_t i = 0; i < 256; ++i) {
    t[2 * i] = kHex[i >> 4];
    t[2 * i + 1] = kHex[i & 15];
  }
  return t;
}();

}  // namespace util
