#include "rtcm/legacy_obs.h"

namespace rtcm {

namespace {
constexpr double kGpsL1Hz = 1575.42e6;
constexpr double kGpsL2Hz = 1227.60e6;
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kWeekMs = 7 * kDayMs;
constexpr int64_t kMoscowMinusGpsMs = 3 * 3600000 - 18000;
}  // namespace

std::optional<uint32_t> LegacyObservations::GpsTow(uint32_t nearTow) const {
  if (!Glonass()) {
    if (epoch_time >= kWeekMs) return std::nullopt;
    return epoch_time;
  }
  if (epoch_time >= kDayMs) return std::nullopt;
  const int64_t tod = (int64_t{epoch_time} - kMoscowMinusGpsMs + kDayMs) % kDayMs;
  // The day of the week nearest to nearTow, distances taken round the week.
  int64_t best = 0;
  int64_t bestDist = kWeekMs;
  for (int64_t day = 0; day < 7; ++day) {
    const int64_t t = day * kDayMs + tod;
    int64_t d = (t - int64_t{nearTow}) % kWeekMs;
    if (d < 0) d += kWeekMs;
    if (d > kWeekMs / 2) d = kWeekMs - d;
    if (d < bestDist) {
      bestDist = d;
      best = t;
    }
  }
  return static_cast<uint32_t>(best);
}

double LegacyObservations::L1Pseudorange(const LegacySat& s) const {
  const double amb = Glonass() ? kGloAmbiguityM : kGpsAmbiguityM;
  return s.l1_pr * 0.02 + s.l1_ambiguity * amb;
}

std::optional<double> LegacyObservations::L2Pseudorange(const LegacySat& s) const {
  if (s.l2_pr_diff == LegacySat::kL2PrDiffInvalid) return std::nullopt;
  return L1Pseudorange(s) + s.l2_pr_diff * 0.02;
}

std::optional<double> LegacyObservations::L1PhaseRange(const LegacySat& s) const {
  if (s.l1_phr_minus_pr == LegacySat::kPhaseInvalid) return std::nullopt;
  return L1Pseudorange(s) + s.l1_phr_minus_pr * 0.0005;
}

std::optional<double> LegacyObservations::L2PhaseRange(const LegacySat& s) const {
  if (s.l2_phr_minus_l1_pr == LegacySat::kPhaseInvalid) return std::nullopt;
  return L1Pseudorange(s) + s.l2_phr_minus_l1_pr * 0.0005;
}

std::optional<double> LegacyObservations::Frequency(const LegacySat& s, int band) const {
  if (!Glonass()) return band == 1 ? kGpsL1Hz : kGpsL2Hz;
  const int k = int{s.freq_channel_raw} - 7;
  if (k < -7 || k > 13) return std::nullopt;
  return band == 1 ? 1602e6 + k * 0.5625e6 : 1246e6 + k * 0.4375e6;
}

const char* LegacyObservations::SignalCode(const LegacySat& s, int band) const {
  if (band == 1) return s.l1_code ? "1P" : "1C";
  if (Glonass()) {
    switch (s.l2_code) {
      case 0:
        return "2C";
      case 1:
        return "2P";
      default:
        return "";  // reserved
    }
  }
  // C/A or L2C, P(Y) direct, P(Y) cross-correlated, correlated P/Y.
  static constexpr const char* kGpsL2[] = {"2X", "2P", "2D", "2W"};
  return kGpsL2[s.l2_code & 3];
}

}  // namespace rtcm
