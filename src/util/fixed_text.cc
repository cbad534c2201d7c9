#include "util/fixed_text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace util {

namespace {

constexpr uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                               100000, 1000000, 10000000, 100000000, 1000000000};

// "%.<prec>f" of finite x (prec 0..9) in `buf` by exact integer arithmetic:
// x = mant / 2^shift, so x * 10^prec is rounded to the nearest integer, ties to
// even, exactly as printf and {fmt} round. Returns the length, or 0 when |x| is
// too large for 64-bit digits (the caller falls back to {fmt}).
size_t FixedFast(char* buf, double x, int prec) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool neg = (bits >> 63) != 0;
  const int bexp = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  int shift = 1074;
  if (bexp != 0) {
    mant |= uint64_t{1} << 52;
    shift = 1075 - bexp;
  }
  if (shift <= 0) return 0;
  uint64_t q = 0;
  uint64_t n64;
  if (shift < 64 && !__builtin_mul_overflow(mant, kPow10[prec], &n64)) {
    const uint64_t whole = n64 >> shift;
    const uint64_t rem = n64 & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    q = whole + ((rem > half || (rem == half && (whole & 1) != 0)) ? 1 : 0);
  } else if (shift < 84) {
    using U128 = unsigned __int128;
    const U128 n = static_cast<U128>(mant) * kPow10[prec];  // below 2^83
    const U128 whole = n >> shift;
    const U128 rem = n - (whole << shift);
    const U128 half = U128{1} << (shift - 1);
    U128 r = whole;
    if (rem > half || (rem == half && (whole & 1) != 0)) ++r;
    if ((r >> 63) != 0) return 0;
    q = static_cast<uint64_t>(r);
  }  // else x * 10^prec is below one half: rounds to 0
  // Digits from the right, two at a time.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[24];
  char* d = digits + sizeof digits;
  while (q >= 100) {
    const size_t k = static_cast<size_t>(q % 100) * 2;
    q /= 100;
    *--d = kPairs[k + 1];
    *--d = kPairs[k];
  }
  if (q >= 10) {
    *--d = kPairs[q * 2 + 1];
    *--d = kPairs[q * 2];
  } else {
    *--d = static_cast<char>('0' + q);
  }
  int len = static_cast<int>(digits + sizeof digits - d);
  char* p = buf;
  if (neg) *p++ = '-';
  if (len <= prec) {
    // 0.00ddd: the integer part is 0 and the fraction needs leading zeros.
    *p++ = '0';
    *p++ = '.';
    for (int i = len; i < prec; ++i) *p++ = '0';
    for (int i = 0; i < len; ++i) *p++ = d[i];
  } else {
    const int intlen = len - prec;
    // Short runs: a loop beats a call to memcpy here.
    for (int i = 0; i < intlen; ++i) *p++ = d[i];
    if (prec > 0) {
      *p++ = '.';
      for (int i = intlen; i < len; ++i) *p++ = d[i];
    }
  }
  return static_cast<size_t>(p - buf);
}

}  // namespace

std::string_view FixedText(FixedBuf& buf, double x, int prec) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  if (prec < 0 || prec > 9) return {};
  if (const size_t n = FixedFast(buf, x, prec); n != 0) return std::string_view(buf, n);
  const char* end = fmt::format_to(buf, "{:.{}f}", x, prec);
  return std::string_view(buf, static_cast<size_t>(end - buf));
}

void AppendFixed(std::string& out, double x, int prec) {
  FixedBuf buf;
  out.append(FixedText(buf, x, prec));
}

}  // namespace util
