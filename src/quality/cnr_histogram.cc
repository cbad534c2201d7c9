#include "quality/cnr_histogram.h"

#include <cmath>

namespace quality {

void CnrHistogram::Add(double dbhz) {
  // Values are whole steps or near them: half away from zero is lround's.
  const double x = dbhz * kStepsPerDb;
  long step = x <= 0 ? 0 : static_cast<long>(x + 0.5);
  if (step >= kBins) step = kBins - 1;
  ++bins_[static_cast<size_t>(step)];
  ++count_;
  sum_ += static_cast<uint64_t>(step);
}

void CnrHistogram::Merge(const CnrHistogram& o) {
  for (size_t i = 0; i < bins_.size(); ++i) bins_[i] += o.bins_[i];
  count_ += o.count_;
  sum_ += o.sum_;
}

std::optional<double> CnrHistogram::Min() const {
  for (size_t i = 0; i < bins_.size(); ++i) {
    if (bins_[i] != 0) return static_cast<double>(i) / kStepsPerDb;
  }
  return std::nullopt;
}

std::optional<double> CnrHistogram::Max() const {
  for (size_t i = bins_.size(); i-- > 0;) {
    if (bins_[i] != 0) return static_cast<double>(i) / kStepsPerDb;
  }
  return std::nullopt;
}

std::optional<double> CnrHistogram::Mean() const {
  if (count_ == 0) return std::nullopt;
  return static_cast<double>(sum_) / static_cast<double>(count_) / kStepsPerDb;
}

std::optional<double> CnrHistogram::Quantile(double q) const {
  if (count_ == 0) return std::nullopt;
  // The rank of the value, 1-based: at least one value, at most all.
  double want = std::ceil(q * static_cast<double>(count_));
  if (want < 1) want = 1;
  uint64_t seen = 0;
  for (size_t i = 0; i < bins_.size(); ++i) {
    seen += bins_[i];
    if (static_cast<double>(seen) >= want) return static_cast<double>(i) / kStepsPerDb;
  }
  return Max();
}

}  // namespace quality
