// A message's data fields as a table: width, coding and scale of each, and
// where in the record it goes. One table per message type, in the order the
// message sends the fields; the decoder reads it top to bottom and writers
// (JSON) walk the same table, so a field is described in one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "rtcm/bit_reader.h"

namespace rtcm {

enum class Coding : uint8_t {
  kUnsigned,
  kSigned,         // two's complement
  kSignMagnitude,  // first bit the sign (GLONASS)
  kGlonassTk,      // hours (5 bits), minutes (6), 30-second flag (1): seconds of day
};

template <class Rec>
struct Field {
  const char* name;  // the key writers use: RINEX's quantity, snake_case
  uint8_t bits;
  Coding coding;
  double scale;  // value = raw * scale + offset; 0 for integers kept as sent
  double offset;
  double Rec::*real;
  int64_t Rec::*integer;
};

// π as the semicircle scale: RINEX gives these angles in radians.
inline constexpr double kSemicircle = std::numbers::pi;

template <class Rec>
constexpr Field<Rec> Int(const char* name, uint8_t bits, int64_t Rec::*m,
                         Coding c = Coding::kUnsigned) {
  return {name, bits, c, 0, 0, nullptr, m};
}
template <class Rec>
constexpr Field<Rec> Real(const char* name, uint8_t bits, Coding c, double scale, double Rec::*m,
                          double offset = 0) {
  return {name, bits, c, scale, offset, m, nullptr};
}

// Digits after the point that show every step of a decimal scale (0.4 mm: 4);
// -1 for a scale that is no decimal fraction (π/256, 2^-31).
inline int StepDecimals(double scale) {
  for (int d = 0; d <= 9; ++d) {
    const double steps = scale * std::pow(10.0, d);
    if (steps >= 0.5 && std::abs(steps - std::round(steps)) < 1e-9 * steps) return d;
  }
  return -1;
}

template <class Rec>
int64_t ReadRaw(BitReader& r, const Field<Rec>& f) {
  switch (f.coding) {
    case Coding::kSigned:
      return r.S(f.bits);
    case Coding::kSignMagnitude:
      return r.SignMagnitude(f.bits);
    case Coding::kGlonassTk: {
      const int64_t h = static_cast<int64_t>(r.U(5));
      const int64_t m = static_cast<int64_t>(r.U(6));
      const int64_t s = static_cast<int64_t>(r.U(1));
      return h * 3600 + m * 60 + s * 30;
    }
    case Coding::kUnsigned:
      break;
  }
  return static_cast<int64_t>(r.U(f.bits));
}

// Reads the fields of `table` into `rec`; returns how many lay inside the message.
template <class Rec>
uint16_t ReadFields(BitReader& r, std::span<const Field<Rec>> table, Rec& rec) {
  uint16_t n = 0;
  for (const Field<Rec>& f : table) {
    const int64_t raw = ReadRaw(r, f);
    if (!r.ok()) break;
    if (f.real) {
      rec.*f.real = static_cast<double>(raw) * f.scale + f.offset;
    } else {
      rec.*f.integer = raw;
    }
    ++n;
  }
  return n;
}

}  // namespace rtcm
