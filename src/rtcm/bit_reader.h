// Reads the data fields of an RTCM 3 message in the order of its field table:
// any width up to 64 bits, not byte aligned, most significant bit first.
//
// A field that runs past the end of the message does not throw: it reads as 0,
// the reader remembers where the first such field began, and every later field
// reads as 0 too. A decoder reads its whole table and then asks ok(); what was
// read before the stop is valid.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace rtcm {

class BitReader {
 public:
  // `msg`: the message (the frame's payload), starting with its message number.
  explicit BitReader(std::span<const uint8_t> msg) : msg_(msg), bits_(msg.size() * 8) {}

  // Unsigned field of `len` (0..64) bits.
  uint64_t U(unsigned len) {
    if (!take(len)) return 0;
    return peek(pos_ - len, len);
  }
  // The next `bits` bits lie inside the message (and every field so far did).
  bool Fits(size_t bits) const { return ok() && bits_ - pos_ >= bits; }
  // U and S for a field that Fits said lies inside the message: no end check,
  // for the long runs of equal fields of a list.
  uint64_t UInside(unsigned len) {
    pos_ += len;
    return peek(pos_ - len, len);
  }
  int64_t SInside(unsigned len) { return Signed(UInside(len), len); }
  // Two's complement field of `len` (1..64) bits.
  int64_t S(unsigned len) { return Signed(U(len), len); }
  // Sign-magnitude field of `len` (2..64) bits: the first bit is the sign.
  int64_t SignMagnitude(unsigned len) {
    const uint64_t u = U(len);
    if (len < 2) return 0;
    const int64_t mag = static_cast<int64_t>(u & ((uint64_t{1} << (len - 1)) - 1));
    return (u >> (len - 1)) ? -mag : mag;
  }
  void Skip(unsigned len) { (void)take(len); }

  // Every field so far lay inside the message.
  bool ok() const { return stop_ == kNone; }
  // Bits taken so far (the fields read, and the ones that ran past the end).
  size_t Position() const { return pos_; }
  // The bit where the first field that ran past the end began; Position() while ok().
  size_t StoppedAt() const { return ok() ? pos_ : stop_; }
  size_t MessageBits() const { return bits_; }
  // Bits left unread behind the fields.
  size_t Remaining() const { return pos_ < bits_ ? bits_ - pos_ : 0; }
  // Every whole byte behind the fields is zero (padding some senders add).
  bool OnlyZeroBytesLeft() const {
    for (size_t i = (pos_ + 7) / 8; i < msg_.size(); ++i)
      if (msg_[i] != 0) return false;
    return true;
  }

 private:
  static constexpr size_t kNone = ~size_t{0};

  static int64_t Signed(uint64_t u, unsigned len) {
    if (len == 0 || len >= 64) return static_cast<int64_t>(u);
    const uint64_t sign = uint64_t{1} << (len - 1);
    return static_cast<int64_t>((u ^ sign) - sign);
  }

  // The `len` bits at bit `p`, which lie inside the message.
  uint64_t peek(size_t p, unsigned len) const {
    const size_t at = p >> 3;
    const unsigned shift = static_cast<unsigned>(p & 7);
    if (len > 0 && shift + len <= 64 && at + 8 <= msg_.size()) {
      // Most fields: one 64-bit big-endian word holds them.
      uint64_t w;
      std::memcpy(&w, msg_.data() + at, sizeof w);
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      return (w << shift) >> (64 - len);
    }
    uint64_t v = 0;
    for (unsigned left = len; left > 0;) {
      const unsigned off = static_cast<unsigned>(p & 7);
      const unsigned avail = 8 - off;
      const unsigned n = left < avail ? left : avail;
      v = (v << n) | ((msg_[p >> 3] >> (avail - n)) & ((1u << n) - 1u));
      p += n;
      left -= n;
    }
    return v;
  }

  bool take(unsigned len) {
    if (len > 64 || !ok() || bits_ - pos_ < len) {
      if (ok()) stop_ = pos_;
      pos_ += len;
      return false;
    }
    pos_ += len;
    return true;
  }

  std::span<const uint8_t> msg_;
  size_t bits_;
  size_t pos_ = 0;
  size_t stop_ = kNone;
};

}  // namespace rtcm
