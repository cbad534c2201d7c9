#include "rtcm/ssr.h"

#include <cmath>

namespace rtcm {

namespace {

constexpr Coding U = Coding::kUnsigned;
constexpr Coding S = Coding::kSigned;

using H = SsrHeader;
using T = SsrSat;
using B = SsrBias;

// Where the system's RTCM SSR messages start; six per system, in the order of SsrKind.
struct RtcmBlock {
  uint16_t first;
  char system;
};
constexpr RtcmBlock kRtcmBlocks[] = {{1057, 'G'}, {1063, 'R'}, {1240, 'E'},
                                     {1246, 'J'}, {1252, 'S'}, {1258, 'C'}};
constexpr SsrKind kRtcmOrder[] = {SsrKind::kOrbit,    SsrKind::kClock, SsrKind::kCodeBias,
                                  SsrKind::kCombined, SsrKind::kUra,   SsrKind::kHighRateClock};

// IGS SSR subtypes: a block of ten per system, the kind by the last digit.
constexpr RtcmBlock kIgsBlocks[] = {{20, 'G'}, {40, 'R'},  {60, 'E'},
                                    {80, 'J'}, {100, 'C'}, {120, 'S'}};
constexpr SsrKind kIgsOrder[] = {
    SsrKind::kOrbit,    SsrKind::kClock,     SsrKind::kCombined, SsrKind::kHighRateClock,
    SsrKind::kCodeBias, SsrKind::kPhaseBias, SsrKind::kUra};

constexpr double kMm = 1e-3;
constexpr double kSemicircleRad = 3.14159265358979323846;

template <class Rec, size_t N>
void Add(std::array<Field<Rec>, N>& to, uint8_t& count, const Field<Rec>& f) {
  if (count < N) to[count++] = f;
}

void AddOrbit(SsrLayout& l) {
  Add(l.sat, l.satCount, Real<T>("radial", 22, S, 0.1 * kMm, &T::radial));
  Add(l.sat, l.satCount, Real<T>("along", 20, S, 0.4 * kMm, &T::along));
  Add(l.sat, l.satCount, Real<T>("cross", 20, S, 0.4 * kMm, &T::cross));
  Add(l.sat, l.satCount, Real<T>("dot_radial", 21, S, 0.001 * kMm, &T::dot_radial));
  Add(l.sat, l.satCount, Real<T>("dot_along", 19, S, 0.004 * kMm, &T::dot_along));
  Add(l.sat, l.satCount, Real<T>("dot_cross", 19, S, 0.004 * kMm, &T::dot_cross));
}

void AddClock(SsrLayout& l) {
  Add(l.sat, l.satCount, Real<T>("c0", 22, S, 0.1 * kMm, &T::c0));
  Add(l.sat, l.satCount, Real<T>("c1", 21, S, 0.001 * kMm, &T::c1));
  Add(l.sat, l.satCount, Real<T>("c2", 27, S, 0.00002 * kMm, &T::c2));
}

// The issue of data that ties an orbit correction to a broadcast ephemeris.
void AddIod(SsrLayout& l) {
  if (l.igs) {
    Add(l.sat, l.satCount, Int<T>("iod", 8, &T::iode));
    return;
  }
  switch (l.system) {
    case 'R':
      Add(l.sat, l.satCount, Int<T>("iod", 8, &T::iode));
      break;
    case 'E':
      Add(l.sat, l.satCount, Int<T>("iodnav", 10, &T::iode));
      break;
    case 'S':
      Add(l.sat, l.satCount, Int<T>("t0_modulo", 9, &T::toe_modulo));
      Add(l.sat, l.satCount, Int<T>("iodcrc", 24, &T::iodcrc));
      break;
    case 'C':
      Add(l.sat, l.satCount, Int<T>("toe_modulo", 10, &T::toe_modulo));
      Add(l.sat, l.satCount, Int<T>("iod", 8, &T::iode));
      break;
    default:  // GPS, QZSS
      Add(l.sat, l.satCount, Int<T>("iode", 8, &T::iode));
      break;
  }
}

void AddHeader(SsrLayout& l) {
  auto& h = l.header;
  uint8_t& n = l.headerCount;
  const bool orbit = l.kind == SsrKind::kOrbit || l.kind == SsrKind::kCombined;
  if (l.igs) {
    Add(h, n, Int<H>("igs_version", 3, &H::igs_version));
    Add(h, n, Int<H>("igs_subtype", 8, &H::igs_subtype));
  }
  Add(h, n, Int<H>("epoch_time", !l.igs && l.system == 'R' ? 17 : 20, &H::epoch_time));
  Add(h, n, Int<H>("update_interval", 4, &H::update_interval));
  Add(h, n, Int<H>("multiple", 1, &H::multiple));
  if (!l.igs && orbit) Add(h, n, Int<H>("datum", 1, &H::datum));
  Add(h, n, Int<H>("iod_ssr", 4, &H::iod_ssr));
  Add(h, n, Int<H>("provider", 16, &H::provider));
  Add(h, n, Int<H>("solution", 4, &H::solution));
  if (l.kind == SsrKind::kOther) return;  // the rest of these headers differs by subtype
  if (l.igs && orbit) Add(h, n, Int<H>("datum", 1, &H::datum));
  if (l.kind == SsrKind::kPhaseBias) {
    Add(h, n, Int<H>("dispersive_consistency", 1, &H::dispersive_consistency));
    Add(h, n, Int<H>("mw_consistency", 1, &H::mw_consistency));
  }
  Add(h, n, Int<H>("nsat", !l.igs && l.system == 'J' ? 4 : 6, &H::nsat));
}

void AddSatellite(SsrLayout& l) {
  unsigned idBits = 6;
  if (!l.igs && l.system == 'R') idBits = 5;
  if (!l.igs && l.system == 'J') idBits = 4;
  Add(l.sat, l.satCount, Int<T>("sat_id", static_cast<uint8_t>(idBits), &T::sat_id));
  switch (l.kind) {
    case SsrKind::kOrbit:
      AddIod(l);
      AddOrbit(l);
      break;
    case SsrKind::kClock:
      AddClock(l);
      break;
    case SsrKind::kCombined:
      AddIod(l);
      AddOrbit(l);
      AddClock(l);
      break;
    case SsrKind::kUra:
      Add(l.sat, l.satCount, Int<T>("ura", 6, &T::ura));
      break;
    case SsrKind::kHighRateClock:
      Add(l.sat, l.satCount, Real<T>("high_rate_clock", 22, S, 0.1 * kMm, &T::high_rate_clock));
      break;
    case SsrKind::kCodeBias:
      Add(l.sat, l.satCount, Int<T>("nbias", 5, &T::nbias));
      Add(l.bias, l.biasCount, Int<B>("signal", 5, &B::signal));
      Add(l.bias, l.biasCount, Real<B>("bias", 14, S, 0.01, &B::bias));
      break;
    case SsrKind::kPhaseBias:
      Add(l.sat, l.satCount, Int<T>("nbias", 5, &T::nbias));
      Add(l.sat, l.satCount, Real<T>("yaw", 9, U, kSemicircleRad / 256, &T::yaw));
      Add(l.sat, l.satCount, Real<T>("yaw_rate", 8, S, kSemicircleRad / 8192, &T::yaw_rate));
      Add(l.bias, l.biasCount, Int<B>("signal", 5, &B::signal));
      Add(l.bias, l.biasCount, Int<B>("integer", 1, &B::integer));
      Add(l.bias, l.biasCount, Int<B>("wide_lane", 2, &B::wide_lane));
      Add(l.bias, l.biasCount, Int<B>("discontinuity", 4, &B::discontinuity));
      Add(l.bias, l.biasCount, Real<B>("bias", 20, S, 0.0001, &B::bias));
      break;
    case SsrKind::kOther:
      break;
  }
}

// RINEX codes by signal identifier, RTCM SSR and IGS SSR tables.
struct SignalTable {
  char system;
  bool igs;
  const char* codes[20];
};
constexpr SignalTable kSignals[] = {
    {'G', false, {"1C", "1P", "1W", "1Y", "1M", "2C", "2D", "2S", "2L", "2X",
                  "2P", "2W", "2Y", "2M", "5I", "5Q", "5X", "1S", "1L", "1X"}},
    {'R', false, {"1C", "1P", "2C", "2P", "4A", "4B", "4X", "6A", "6B", "6X", "3I", "3Q", "3X"}},
    {'E',
     false,
     {"1A", "1B", "1C", "1X", "1Z", "5I", "5Q", "5X", "7I", "7Q", "7X", "8I", "8Q", "8X", "6A",
      "6B", "6C", "6X", "6Z"}},
    {'J', false, {"1C", "1S", "1L", "2S", "2L", "2X", "5I", "5Q", "5X", "6S", "6L", "6X", "1X"}},
    {'S', false, {"1C", "5I", "5Q", "5X"}},
    {'C',
     false,
     {"2I", "2Q", "2X", "6I", "6Q", "6X", "7I", "7Q", "7X", "1D", "1P", "1X", "5D", "5P", "5X",
      "1A", "", "", "6A"}},
    {'G',
     true,
     {"1C", "1P", "1W", "1S", "1L", "2C", "2D", "2S", "2L", "", "2P", "2W", "", "", "5I", "5Q"}},
    {'R', true, {"1C", "1P", "2C", "2P", "4A", "4B", "6A", "6B", "3I", "3Q"}},
    {'E',
     true,
     {"1A", "1B", "1C", "", "", "5I", "5Q", "", "7I", "7Q", "", "", "", "", "6A", "6B", "6C"}},
    {'J',
     true,
     {"1C", "1S", "1L", "2S", "2L", "", "5I", "5Q", "", "6S", "6L", "", "", "", "", "", "", "6E"}},
    {'S', true, {"1C", "5I", "5Q"}},
    {'C',
     true,
     {"2I", "2Q", "", "6I", "6Q", "", "7I", "7Q", "", "1D", "1P", "", "5D", "5P", "", "1A", "", "",
      "6A"}},
};

}  // namespace

const char* SsrKindName(SsrKind k) {
  switch (k) {
    case SsrKind::kOrbit:
      return "orbit";
    case SsrKind::kClock:
      return "clock";
    case SsrKind::kCodeBias:
      return "code_bias";
    case SsrKind::kCombined:
      return "combined";
    case SsrKind::kUra:
      return "ura";
    case SsrKind::kHighRateClock:
      return "high_rate_clock";
    case SsrKind::kPhaseBias:
      return "phase_bias";
    case SsrKind::kOther:
      break;
  }
  return "other";
}

bool IsSsr(uint16_t msg) {
  return (msg >= 1057 && msg <= 1068) || (msg >= 1240 && msg <= 1263) || msg == 4076;
}

std::optional<SsrLayout> LayoutOf(uint16_t msg, uint8_t igsSubtype) {
  SsrLayout l;
  if (msg == 4076) {
    l.igs = true;
    for (const RtcmBlock& b : kIgsBlocks) {
      if (igsSubtype > b.first && igsSubtype <= b.first + 7) {
        l.system = b.system;
        l.kind = kIgsOrder[igsSubtype - b.first - 1];
      }
    }
  } else {
    bool found = false;
    for (const RtcmBlock& b : kRtcmBlocks) {
      if (msg >= b.first && msg < b.first + 6) {
        l.system = b.system;
        l.kind = kRtcmOrder[msg - b.first];
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  AddHeader(l);
  if (l.kind != SsrKind::kOther) AddSatellite(l);
  return l;
}

void FitBdsIod(SsrLayout& l, int64_t nsat, size_t messageBits) {
  if (l.igs || l.system != 'C' || (l.kind != SsrKind::kOrbit && l.kind != SsrKind::kCombined))
    return;
  size_t headerBits = 12;  // the message number
  for (const Field<SsrHeader>& f : l.Header()) headerBits += f.bits;
  size_t satBits = 0;
  for (const Field<SsrSat>& f : l.Sat()) satBits += f.bits;
  const auto bytes = [&](size_t perSat) {
    return (headerBits + static_cast<size_t>(nsat) * perSat + 7) / 8;
  };
  const size_t have = messageBits / 8;
  if (have != bytes(satBits + 16) || have == bytes(satBits)) return;
  for (size_t i = 0; i < l.satCount; ++i) {
    if (l.sat[i].integer == &SsrSat::iode) l.sat[i] = Int<T>("iodcrc", 24, &T::iodcrc);
  }
}

double UpdateIntervalSeconds(int64_t index) {
  static constexpr double kSeconds[16] = {1,   2,   5,   10,  15,   30,   60,   120,
                                          240, 300, 600, 900, 1800, 3600, 7200, 10800};
  if (index < 0 || index > 15) return 0;
  return kSeconds[index];
}

std::optional<double> UraMetres(int64_t ura) {
  if (ura <= 0 || ura >= 63) return std::nullopt;
  const double cls = static_cast<double>(ura >> 3);
  const double value = static_cast<double>(ura & 7);
  return (std::pow(3.0, cls) * (1 + value / 4) - 1) * kMm;
}

const char* SsrSignalCode(char system, bool igs, int64_t signal) {
  if (signal < 0 || signal >= 20) return "";
  for (const SignalTable& t : kSignals) {
    if (t.system == system && t.igs == igs) {
      const char* c = t.codes[signal];
      return c ? c : "";
    }
  }
  return "";
}

const char* GnssNameOf(char system) {
  switch (system) {
    case 'G':
      return "GPS";
    case 'R':
      return "GLO";
    case 'E':
      return "GAL";
    case 'J':
      return "QZS";
    case 'S':
      return "SBAS";
    case 'C':
      return "BDS";
    default:
      return "";
  }
}

}  // namespace rtcm
