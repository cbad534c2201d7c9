#include "observe/json_out.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace observe {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

int CountDigits(uint64_t v) {
  int n = 1;
  while (v >= 10000) {
    v /= 10000;
    n += 4;
  }
  if (v >= 100) return n + (v >= 1000 ? 3 : 2);
  return n + (v >= 10 ? 1 : 0);
}

// Writes the decimal digits of v at p; returns the end.
char* PutUnsigned32(char* p, uint32_t v) {
  int n = 1;
  if (v >= 100000000) {
    n = v >= 1000000000 ? 10 : 9;
  } else if (v >= 10000) {
    n = v >= 1000000 ? (v >= 10000000 ? 8 : 7) : (v >= 100000 ? 6 : 5);
  } else {
    n = v >= 100 ? (v >= 1000 ? 4 : 3) : (v >= 10 ? 2 : 1);
  }
  char* const end = p + n;
  char* d = end;
  while (v >= 100) {
    const uint32_t k = (v % 100) * 2;
    v /= 100;
    d -= 2;
    std::memcpy(d, &kPairs[k], 2);
  }
  if (v >= 10) {
    std::memcpy(d - 2, &kPairs[v * 2], 2);
  } else {
    d[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// Writes the decimal digits of v at p, with a point before the last `decimals`
// of them (at least one digit before the point). Returns the end. The digits go
// straight to their place, right to left; only divisions by constants.
char* PutBack(char* p, uint64_t v, int decimals) {
  int digits = CountDigits(v);
  if (digits <= decimals) digits = decimals + 1;
  char* const end = p + digits + (decimals > 0 ? 1 : 0);
  char* d = end;
  int i = 0;
  for (; i + 2 <= decimals; i += 2) {
    const size_t k = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    *--d = kPairs[k + 1];
    *--d = kPairs[k];
  }
  if (i < decimals) {
    *--d = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (decimals > 0) *--d = '.';
  while (v >= 100) {
    const size_t k = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    *--d = kPairs[k + 1];
    *--d = kPairs[k];
  }
  if (v >= 10) {
    *--d = kPairs[v * 2 + 1];
    *--d = kPairs[v * 2];
  } else {
    *--d = static_cast<char>('0' + v);
  }
  return end;
}

// Length of the UTF-8 sequence that starts at s[i] if it is valid, else 0.
size_t Utf8Len(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  const auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    const unsigned c1 = b(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    const unsigned c1 = b(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

void JsonOut::grow(size_t n) {
  const size_t used = Size();
  size_t cap = buf_.empty() ? 1 << 16 : buf_.size();
  while (cap - used < n) cap *= 2;
  buf_.resize(cap);
  p_ = buf_.data() + used;
  cap_ = buf_.data() + buf_.size();
}

void JsonOut::Consume(size_t n) {
  const size_t used = Size();
  if (n >= used) {
    p_ = buf_.data();
    return;
  }
  std::memmove(buf_.data(), buf_.data() + n, used - n);
  p_ = buf_.data() + (used - n);
}

size_t JsonOut::SwapBuffer(std::vector<char>& other) {
  const size_t used = Size();
  const size_t cap = buf_.size();
  buf_.swap(other);
  if (buf_.size() < cap) buf_.resize(cap);
  p_ = buf_.data();
  cap_ = buf_.data() + buf_.size();
  return used;
}

void JsonOut::U64(uint64_t v) {
  p_ = v <= 0xFFFFFFFFu ? PutUnsigned32(p_, static_cast<uint32_t>(v)) : PutBack(p_, v, 0);
}

void JsonOut::I64(int64_t v) {
  if (v < 0) {
    *p_++ = '-';
    p_ = PutBack(p_, ~static_cast<uint64_t>(v) + 1, 0);
  } else {
    p_ = PutBack(p_, static_cast<uint64_t>(v), 0);
  }
}

void JsonOut::Fixed(double v, int decimals) {
  if (!std::isfinite(v)) {
    Null();
    return;
  }
  const double scaled = std::fabs(v) * kPow10[decimals];
  if (scaled >= 9e18) {
    // Beyond 64-bit digits: no measurement of ours is this large.
    p_ += std::snprintf(p_, 400, "%.*f", decimals, v);
    return;
  }
  const uint64_t q = static_cast<uint64_t>(scaled + 0.5);  // nearest, halves up
  if (v < 0 && q != 0) *p_++ = '-';
  if (decimals == 4 && q < uint64_t{10000} * 4000000000u) {
    // The common case (ranges, cycles, fine values): whole part and fraction in
    // 32 bits, two digits per step.
    p_ = PutUnsigned32(p_, static_cast<uint32_t>(q / 10000));
    const uint32_t frac = static_cast<uint32_t>(q % 10000);
    p_[0] = '.';
    std::memcpy(p_ + 1, &kPairs[(frac / 100) * 2], 2);
    std::memcpy(p_ + 3, &kPairs[(frac % 100) * 2], 2);
    p_ += 5;
    return;
  }
  p_ = PutBack(p_, q, decimals);
}

void JsonOut::Str(std::string_view s) {
  *p_++ = '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      *p_++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      *p_++ = '\\';
      switch (c) {
        case '"':
          *p_++ = '"';
          break;
        case '\\':
          *p_++ = '\\';
          break;
        case '\n':
          *p_++ = 'n';
          break;
        case '\r':
          *p_++ = 'r';
          break;
        case '\t':
          *p_++ = 't';
          break;
        case '\b':
          *p_++ = 'b';
          break;
        case '\f':
          *p_++ = 'f';
          break;
        default:
          Raw("u00");
          *p_++ = kHexDigits[c >> 4];
          *p_++ = kHexDigits[c & 15];
      }
      ++i;
      continue;
    }
    const size_t n = Utf8Len(s, i);
    if (n == 0) {
      Raw("\xEF\xBF\xBD");  // U+FFFD for a byte that is not UTF-8
      ++i;
    } else {
      std::memcpy(p_, s.data() + i, n);
      p_ += n;
      i += n;
    }
  }
  *p_++ = '"';
}

void JsonOut::Hex(const uint8_t* data, size_t n) {
  *p_++ = '"';
  for (size_t i = 0; i < n; ++i) {
    p_[0] = kHexDigits[data[i] >> 4];
    p_[1] = kHexDigits[data[i] & 15];
    p_ += 2;
  }
  *p_++ = '"';
}

void JsonOut::HexNumber(uint64_t v, int digits) {
  *p_++ = '"';
  for (int i = digits - 1; i >= 0; --i) {
    p_[i] = kHexDigits[v & 15];
    v >>= 4;
  }
  p_ += digits;
  *p_++ = '"';
}

void JsonOut::Real(double v) {
  if (!std::isfinite(v)) {
    Null();
    return;
  }
  p_ = std::to_chars(p_, p_ + kSlack, v).ptr;
}

}  // namespace observe
