// CRC-24Q by carry-less multiplication. The message is folded sixteen bytes at a
// time into a 128-bit remainder that stays congruent to it modulo the polynomial;
// that remainder is cut down to 64 bits and finished by Barrett reduction with the
// polynomial scaled to 32 bits (x^8 · P), whose remainder is the CRC shifted up
// by eight bits. Only this file is compiled for the instructions, through target
// attributes, so the program still runs on any x86-64 and picks the form at run
// time.
#include "gnss/crc24q.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RTCMSCOPE_CRC24Q_CLMUL 1
#include <immintrin.h>
#endif

namespace gnss {

#if RTCMSCOPE_CRC24Q_CLMUL
namespace {

constexpr uint64_t kPoly = 0x1864CFB;         // degree 24
constexpr uint64_t kPolyScaled = kPoly << 8;  // degree 32

// x^n mod a polynomial of degree `degree`.
constexpr uint64_t XPowMod(int n, uint64_t poly, int degree) {
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if ((r >> degree) & 1) r ^= poly;
  }
  return r;
}

// x^64 divided by the scaled polynomial, the remainder dropped.
constexpr uint64_t BarrettQuotient() {
  uint64_t q = 0, r = 0;
  for (int i = 64; i >= 0; --i) {
    r = (r << 1) | (i == 64 ? 1 : 0);
    q <<= 1;
    if ((r >> 32) & 1) {
      r ^= kPolyScaled;
      q |= 1;
    }
  }
  return q;
}

// Moving a 128-bit remainder d bits further on moves its high half up by d + 64
// bits and its low one by d.
struct FoldConstants {
  uint64_t hi, lo;
};
constexpr FoldConstants FoldBy(int d) {
  return {XPowMod(d + 64, kPoly, 24), XPowMod(d, kPoly, 24)};
}
constexpr FoldConstants kFold128 = FoldBy(128);
constexpr FoldConstants kFold256 = FoldBy(256);
constexpr FoldConstants kFold384 = FoldBy(384);
constexpr FoldConstants kFold512 = FoldBy(512);
constexpr uint64_t kX64Scaled = XPowMod(64, kPolyScaled, 32);
constexpr uint64_t kX96Scaled = XPowMod(96, kPolyScaled, 32);
constexpr uint64_t kX128Scaled = XPowMod(128, kPolyScaled, 32);
constexpr uint64_t kMu = BarrettQuotient();
static_assert(kMu >> 32 == 1, "the quotient has degree 32");

// Loaded bytes to polynomial order: the first byte holds the highest terms.
alignas(16) constexpr uint8_t kByteSwap[16] = {15, 14, 13, 12, 11, 10, 9, 8,
                                               7,  6,  5,  4,  3,  2,  1, 0};
// From offset 16 - h: the first h loaded bytes as a polynomial, the rest zero.
constexpr uint8_t kHeadMask[32] = {15,   14,   13,   12,   11,   10,   9,    8,    7,    6,    5,
                                   4,    3,    2,    1,    0,    0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                   0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

#define RTCMSCOPE_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// Attributes do not reach lambdas: the helpers are functions of their own.
RTCMSCOPE_CLMUL_TARGET inline __m128i LoadBlock(const uint8_t* p) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(kByteSwap)));
}

// x · x^d + next, modulo the polynomial.
RTCMSCOPE_CLMUL_TARGET inline __m128i FoldOn(__m128i x, FoldConstants c, __m128i next) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(c.hi), static_cast<long long>(c.lo));
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

// n >= 16.
RTCMSCOPE_CLMUL_TARGET uint32_t Crc24QClmulImpl(const uint8_t* p, size_t n) {
  // What does not fill a block of sixteen leads; the rest are whole blocks.
  const size_t head = n % 16;
  __m128i x;
  if (head != 0) {
    x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHeadMask + 16 - head)));
    p += head;
    n -= head;
    x = FoldOn(x, kFold128, LoadBlock(p));
  } else {
    x = LoadBlock(p);
  }
  p += 16;
  n -= 16;
  // Four remainders side by side, each of every fourth block: one fold's wait
  // per 64 bytes instead of four.
  if (n >= 48) {
    __m128i x1 = LoadBlock(p), x2 = LoadBlock(p + 16), x3 = LoadBlock(p + 32);
    for (p += 48, n -= 48; n >= 64; p += 64, n -= 64) {
      x = FoldOn(x, kFold512, LoadBlock(p));
      x1 = FoldOn(x1, kFold512, LoadBlock(p + 16));
      x2 = FoldOn(x2, kFold512, LoadBlock(p + 32));
      x3 = FoldOn(x3, kFold512, LoadBlock(p + 48));
    }
    x = _mm_xor_si128(FoldOn(x, kFold384, FoldOn(x1, kFold256, x3)),
                      FoldOn(x2, kFold128, _mm_setzero_si128()));
  }
  for (; n > 0; p += 16, n -= 16) x = FoldOn(x, kFold128, LoadBlock(p));

  // x · x^32 modulo the scaled polynomial: each 32-bit quarter of x times its
  // own power of x, reduced ahead, the four below 64 bits; then Barrett, the
  // quotient's estimate from the high half being exact over GF(2).
  const __m128i quarter = _mm_set_epi64x(0xFFFFFFFF, 0xFFFFFFFF);
  const __m128i odd = _mm_srli_epi64(x, 32);       // quarters 1 and 3
  const __m128i even = _mm_and_si128(x, quarter);  // quarters 0 and 2
  const __m128i k128k64 =
      _mm_set_epi64x(static_cast<long long>(kX128Scaled), static_cast<long long>(kX64Scaled));
  const __m128i k96 = _mm_cvtsi64_si128(static_cast<long long>(kX96Scaled));
  const __m128i r = _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(odd, k128k64, 0x11),
                    _mm_clmulepi64_si128(odd, k128k64, 0x00)),
      _mm_xor_si128(_mm_clmulepi64_si128(even, k96, 0x01), _mm_move_epi64(_mm_slli_epi64(x, 32))));
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kPolyScaled), static_cast<long long>(kMu));
  const __m128i t1 = _mm_clmulepi64_si128(_mm_srli_epi64(r, 32), barrett, 0x00);
  const __m128i t2 = _mm_clmulepi64_si128(_mm_srli_epi64(t1, 32), barrett, 0x10);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_xor_si128(r, t2))) >> 8;
}

bool DetectClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

}  // namespace

namespace detail {
bool gCrc24QUseClmul = DetectClmul();

uint32_t Crc24QClmulUnchecked(const uint8_t* p, size_t n) {
  return n >= 16 ? Crc24QClmulImpl(p, n) : CRC24QSliced({p, n});
}
}  // namespace detail

bool Crc24QClmulAvailable() {
  static const bool has = DetectClmul();
  return has;
}

uint32_t CRC24QClmul(std::span<const uint8_t> bytes) {
  if (!Crc24QClmulAvailable()) return CRC24QSliced(bytes);
  return detail::Crc24QClmulUnchecked(bytes.data(), bytes.size());
}

#else  // no carry-less multiplication in this build

namespace detail {
bool gCrc24QUseClmul = false;

uint32_t Crc24QClmulUnchecked(const uint8_t* p, size_t n) { return CRC24QSliced({p, n}); }
}  // namespace detail

bool Crc24QClmulAvailable() { return false; }

uint32_t CRC24QClmul(std::span<const uint8_t> bytes) { return CRC24QSliced(bytes); }

#endif

}  // namespace gnss
