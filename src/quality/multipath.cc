#include "quality/multipath.h"

#include <algorithm>
#include <cmath>

namespace quality {

double MultipathCombination(double pr, double phaseI, double phaseJ, double fI, double fJ) {
  const double a = (fI / fJ) * (fI / fJ);
  const double k = 2.0 / (a - 1.0);
  return pr - (1.0 + k) * phaseI + k * phaseJ;
}

void MultipathArcs::Add(uint64_t key, double mp) {
  if (!open_ || key != key_) {
    close();
    open_ = true;
    key_ = key;
    ref_ = mp;
  }
  const double d = mp - ref_;
  sum_ += d;
  sum2_ += d * d;
  ++n_;
}

void MultipathArcs::close() {
  if (open_ && n_ >= kMinEpochs) {
    closedSq_ += sum2_ - sum_ * sum_ / n_;
    closedN_ += n_;
  }
  open_ = false;
  sum_ = sum2_ = 0;
  n_ = 0;
}

uint64_t MultipathArcs::Count() const { return closedN_ + (open_ && n_ >= kMinEpochs ? n_ : 0); }

double MultipathArcs::SumSquares() const {
  return closedSq_ + (open_ && n_ >= kMinEpochs ? sum2_ - sum_ * sum_ / n_ : 0.0);
}

double MultipathArcs::Rms() const {
  const uint64_t n = Count();
  if (n == 0) return -1;
  return std::sqrt(std::max(0.0, SumSquares()) / static_cast<double>(n));
}

}  // namespace quality
