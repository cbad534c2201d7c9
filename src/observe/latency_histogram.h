// Signed durations in milliseconds, counted in buckets so that memory stays
// bounded however long a stream runs: exact below 1.024 s, within 0.4 %
// above. Quantiles come from the buckets, the extremes are kept exactly.
#pragma once

#include <cstdint>
#include <map>

namespace observe {

class LatencyHistogram {
 public:
  void Add(int64_t ms);
  void Clear() { *this = LatencyHistogram(); }

  uint64_t Count() const { return count_; }
  // Needs Count() > 0.
  int64_t Min() const { return min_; }
  int64_t Max() const { return max_; }
  double SumMs() const { return sum_; }
  // The smallest value that at least q (0..1) of all values do not exceed, as
  // its bucket gives it (nearest rank; the first and the last exactly); 0 when
  // empty.
  int64_t Quantile(double q) const;

 private:
  // Bucket keys grow with the value: a negative value's key is below every
  // key of zero or more.
  static int32_t KeyOf(int64_t ms);
  static int64_t ValueOf(int32_t key);

  std::map<int32_t, uint64_t> buckets_;
  uint64_t count_ = 0;
  int64_t min_ = 0;
  int64_t max_ = 0;
  double sum_ = 0;
};

}  // namespace observe
