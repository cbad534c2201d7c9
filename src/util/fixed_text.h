// Fixed-point text of a double, "%.<prec>f" as printf writes it, without heap
// use: the report formats many numbers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace util {

// Room for the longest text (DBL_MAX has 309 integer digits).
constexpr size_t kFixedBufSize = 336;
using FixedBuf = char[kFixedBufSize];

// "%.<prec>f" of x (prec 0..9) in `buf`: the decimal nearest to the exact binary
// value, ties to even (0.125 with prec 2 gives "0.12"); NaN and infinities as
// "NaN", "Inf", "-Inf"; empty for another prec.
std::string_view FixedText(FixedBuf& buf, double x, int prec);

// FixedText written at `p`, which has room for kFixedBufSize chars; returns the
// end of what it wrote.
char* PutFixed(char* p, double x, int prec);

// FixedText appended to `out`.
void AppendFixed(std::string& out, double x, int prec);

// For writers of many numbers of a known precision, right to left (the MSM
// lines): the same text without a call per number.

namespace fixed_detail {
inline constexpr uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace fixed_detail

// x * `pow10` rounded to the nearest integer, ties to even, by exact integer
// arithmetic (x = mant / 2^shift), with the sign apart. False when x is not
// finite, when |x| >= 2^52, or when the result needs 63 bits or more: such
// numbers take the slow path.
inline bool ScaleExact(double x, uint64_t pow10, uint64_t& q, bool& neg) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  neg = (bits >> 63) != 0;
  const int bexp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  int shift = 1074;
  if (bexp != 0) {
    mant |= uint64_t{1} << 52;
    shift = 1075 - bexp;
  }
  if (shift <= 0) return false;  // also NaN and the infinities
  uint64_t n64;
  if (shift < 64 && !__builtin_mul_overflow(mant, pow10, &n64)) {
    const uint64_t whole = n64 >> shift;
    const uint64_t rem = n64 & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    q = whole + ((rem > half || (rem == half && (whole & 1) != 0)) ? 1 : 0);
    return true;
  }
  if (shift >= 84) {  // x * 10^prec is below one half
    q = 0;
    return true;
  }
  using U128 = unsigned __int128;
  const U128 n = static_cast<U128>(mant) * pow10;  // below 2^83
  const U128 whole = n >> shift;
  const U128 rem = n - (whole << shift);
  const U128 half = U128{1} << (shift - 1);
  U128 r = whole;
  if (rem > half || (rem == half && (whole & 1) != 0)) ++r;
  if ((r >> 63) != 0) return false;
  q = static_cast<uint64_t>(r);
  return true;
}

// x * `pow10` rounded as ScaleExact rounds it, by one multiplication where that is
// safe. Below 2^50 every half-integer is a double, and rounding is monotonic: the
// product rounded to a double lies on the same side of each half-integer as the
// exact one, or on it. Only a product that lands on one goes the exact way.
inline bool ScaleFixed(double x, uint64_t pow10, uint64_t& q, bool& neg) {
  const double y = std::fabs(x) * static_cast<double>(pow10);
  if (y < 0x1p50) {  // false for NaN
    const auto whole = static_cast<uint64_t>(y);
    const double off = y - static_cast<double>(whole) - 0.5;  // its sign is exact
    if (off != 0) {
      neg = std::signbit(x);
      q = whole + (off > 0 ? 1 : 0);
      return true;
    }
  }
  return ScaleExact(x, pow10, q, neg);
}

// PutUintBackward in the width of U.
template <class U>
inline char* PutUintBackwardAs(char* end, U v) {
  while (v >= 100) {
    const size_t k = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    *--end = fixed_detail::kPairs[k + 1];
    *--end = fixed_detail::kPairs[k];
  }
  if (v >= 10) {
    const size_t k = static_cast<size_t>(v) * 2;
    *--end = fixed_detail::kPairs[k + 1];
    *--end = fixed_detail::kPairs[k];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// The digits of v written backward, the last just before `end`; returns the
// first. In 32 bits where they suffice, as they mostly do: cheaper divisions.
inline char* PutUintBackward(char* end, uint64_t v) {
  if (v <= UINT32_MAX) return PutUintBackwardAs(end, static_cast<uint32_t>(v));
  return PutUintBackwardAs(end, v);
}

// The digits of v appended to `out`.
inline void AppendUint(std::string& out, uint64_t v) {
  char buf[24];
  char* const end = buf + sizeof buf;
  const char* const first = PutUintBackward(end, v);
  out.append(first, static_cast<size_t>(end - first));
}

// "%.<P>f" of x written backward, the last character just before `end`;
// returns the first, or nullptr when x takes the slow path (PutFixed).
template <int P>
inline char* PutFixedBackward(char* end, double x) {
  static_assert(P >= 0 && P <= 9);
  uint64_t q;
  bool neg;
  if (!ScaleFixed(x, fixed_detail::kPow10[P], q, neg)) return nullptr;
  char* p = end;
  if constexpr (P > 0) {
    auto frac = static_cast<uint32_t>(q % fixed_detail::kPow10[P]);
    q /= fixed_detail::kPow10[P];
    int n = P;
    for (; n >= 2; n -= 2) {
      const size_t k = static_cast<size_t>(frac % 100) * 2;
      frac /= 100;
      *--p = fixed_detail::kPairs[k + 1];
      *--p = fixed_detail::kPairs[k];
    }
    if (n == 1) *--p = static_cast<char>('0' + frac);
    *--p = '.';
  }
  p = PutUintBackward(p, q);
  if (neg) *--p = '-';
  return p;
}

}  // namespace util
