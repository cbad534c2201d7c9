// CNR values of one signal (or of many merged) kept as counts per step of the
// finest CNR field (2^-4 dB-Hz): memory is fixed whatever the input's length,
// and the quantiles are exact at that resolution.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quality {

class CnrHistogram {
 public:
  static constexpr int kStepsPerDb = 16;
  static constexpr int kBins = 1024;  // 0 .. 63.9375 dB-Hz

  // A value in dB-Hz; outside the field's range it lands in the end bins.
  void Add(double dbhz);
  void Merge(const CnrHistogram& o);

  uint64_t Count() const { return count_; }
  // None without values.
  std::optional<double> Min() const;
  std::optional<double> Max() const;
  std::optional<double> Mean() const;
  // The smallest value with at least fraction `q` (0..1) of the values at or
  // below it.
  std::optional<double> Quantile(double q) const;

 private:
  std::array<uint32_t, kBins> bins_{};
  uint64_t count_ = 0;
  uint64_t sum_ = 0;  // in steps
};

}  // namespace quality
