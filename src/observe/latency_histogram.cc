#include "observe/latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace observe {

namespace {
constexpr int kExactBits = 10;  // below 2^10 ms one bucket per millisecond
constexpr int kSubBits = 7;     // then 2^7 buckets per doubling

// The bucket of a magnitude, 0 up.
int32_t IndexOf(uint64_t m) {
  if (m < (uint64_t{1} << kExactBits)) return static_cast<int32_t>(m);
  const int k = 63 - std::countl_zero(m);  // >= kExactBits
  const uint64_t sub = (m >> (k - kSubBits)) & ((uint64_t{1} << kSubBits) - 1);
  return static_cast<int32_t>((int64_t{1} << kExactBits) + (k - kExactBits) * (1 << kSubBits) +
                              static_cast<int64_t>(sub));
}

// The middle of a bucket's magnitudes.
int64_t MagnitudeOf(int32_t index) {
  if (index < (1 << kExactBits)) return index;
  const int rel = index - (1 << kExactBits);
  const int k = kExactBits + rel / (1 << kSubBits);
  const int64_t sub = rel % (1 << kSubBits);
  const int64_t width = int64_t{1} << (k - kSubBits);
  return (int64_t{1} << k) + sub * width + width / 2;
}
}  // namespace

int32_t LatencyHistogram::KeyOf(int64_t ms) {
  if (ms >= 0) return IndexOf(static_cast<uint64_t>(ms));
  return -IndexOf(static_cast<uint64_t>(-(ms + 1)) + 1) - 1;
}

int64_t LatencyHistogram::ValueOf(int32_t key) {
  if (key >= 0) return MagnitudeOf(key);
  return -MagnitudeOf(-(key + 1));
}

void LatencyHistogram::Add(int64_t ms) {
  ++buckets_[KeyOf(ms)];
  min_ = count_ == 0 ? ms : std::min(min_, ms);
  max_ = count_ == 0 ? ms : std::max(max_, ms);
  ++count_;
  sum_ += static_cast<double>(ms);
}

int64_t LatencyHistogram::Quantile(double q) const {
  if (count_ == 0) return 0;
  const double want = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(count_));
  const uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(want));
  // The extremes are known exactly.
  if (rank == 1) return min_;
  if (rank >= count_) return max_;
  uint64_t seen = 0;
  for (const auto& [key, n] : buckets_) {
    seen += n;
    if (seen >= rank) return std::clamp(ValueOf(key), min_, max_);
  }
  return max_;
}

}  // namespace observe
