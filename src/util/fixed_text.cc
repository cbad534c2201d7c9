#include "util/fixed_text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace util {

namespace {

using fixed_detail::kPairs;
using fixed_detail::kPow10;

template <class U>
int DigitCount(U v) {
  int n = 1;
  for (;;) {
    if (v < 10) return n;
    if (v < 100) return n + 1;
    if (v < 1000) return n + 2;
    if (v < 10000) return n + 3;
    v /= 10000;
    n += 4;
  }
}

// The last `len` digits of v written backward, ending at `end`, two at a time.
// Each digit is stored in place: a loop that copies from a scratch buffer is
// turned into a call to memcpy, which costs more than the digits.
template <class U>
void PutDigitsBackward(char* end, U v, int len) {
  for (; len >= 2; len -= 2) {
    const size_t k = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    *--end = kPairs[k + 1];
    *--end = kPairs[k];
  }
  if (len == 1) *--end = static_cast<char>('0' + v % 10);
}

// The digits of v at p; 32-bit arithmetic where it suffices, as it mostly does,
// and the low four digits apart so that two halves are worked on at once.
char* PutUint(char* p, uint64_t v) {
  if (v < 10000) {
    const auto v32 = static_cast<uint32_t>(v);
    const int len = DigitCount(v32);
    PutDigitsBackward(p + len, v32, len);
    return p + len;
  }
  const uint64_t high = v / 10000;
  const auto low = static_cast<uint32_t>(v % 10000);
  int len;
  if (high <= UINT32_MAX) {
    const auto h32 = static_cast<uint32_t>(high);
    len = DigitCount(h32);
    PutDigitsBackward(p + len, h32, len);
  } else {
    len = DigitCount(high);
    PutDigitsBackward(p + len, high, len);
  }
  PutDigitsBackward(p + len + 4, low, 4);
  return p + len + 4;
}

// q / 10^P "." and q % 10^P in P digits, with constant divisors.
template <int P>
char* PutScaled(char* p, uint64_t q) {
  constexpr uint64_t kScale = kPow10[P];
  p = PutUint(p, q / kScale);
  if constexpr (P > 0) {
    *p++ = '.';
    PutDigitsBackward(p + P, static_cast<uint32_t>(q % kScale), P);
    p += P;
  }
  return p;
}

constexpr char* (*kPutDigits[])(char*, uint64_t) = {
    PutScaled<0>, PutScaled<1>, PutScaled<2>, PutScaled<3>, PutScaled<4>,
    PutScaled<5>, PutScaled<6>, PutScaled<7>, PutScaled<8>, PutScaled<9>};

// "%.<prec>f" of x (prec 0..9) in `buf` (see ScaleExact). Returns the
// length, or 0 for the numbers that take {fmt} (too large, not finite).
size_t FixedFast(char* buf, double x, int prec) {
  uint64_t q;
  bool neg;
  if (!ScaleExact(x, kPow10[prec], q, neg)) return 0;
  char* const start = buf;
  if (neg) *buf++ = '-';
  return static_cast<size_t>(kPutDigits[prec](buf, q) - start);
}

}  // namespace

char* PutFixed(char* p, double x, int prec) {
  auto put = [p](std::string_view t) {
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
  };
  if (std::isnan(x)) return put("NaN");
  if (std::isinf(x)) return put(x > 0 ? "Inf" : "-Inf");
  if (prec < 0 || prec > 9) return p;
  if (const size_t n = FixedFast(p, x, prec); n != 0) return p + n;
  return fmt::format_to(p, "{:.{}f}", x, prec);
}

std::string_view FixedText(FixedBuf& buf, double x, int prec) {
  return std::string_view(buf, static_cast<size_t>(PutFixed(buf, x, prec) - buf));
}

void AppendFixed(std::string& out, double x, int prec) {
  FixedBuf buf;
  out.append(FixedText(buf, x, prec));
}

}  // namespace util
