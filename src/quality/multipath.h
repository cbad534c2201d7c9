// Code multipath of a signal from its pseudorange and two carrier phases of
// the same satellite: MP_i = P_i - (1 + 2/(a-1)) L_i + (2/(a-1)) L_j with
// a = (f_i/f_j)^2, phases in metres. The combination holds the phase
// ambiguities as a constant, so its mean is removed per arc (an arc ends at a
// slip or gap of either phase, or when the partner signal changes) and the RMS
// is taken over what is left.
#pragma once

#include <cstdint>

namespace quality {

// The combination's value (m); its constant part is unknown.
double MultipathCombination(double pr, double phaseI, double phaseJ, double fI, double fJ);

class MultipathArcs {
 public:
  // Arcs shorter than this give too poor a mean and are left out.
  static constexpr uint32_t kMinEpochs = 10;

  // Adds one epoch's value; `key` names the arc (the partner and both phases'
  // arcs): a different key closes the open arc and starts another.
  void Add(uint64_t key, double mp);

  // Over the closed arcs long enough and the open one if long enough.
  uint64_t Count() const;
  double SumSquares() const;  // of the values less their arc's mean
  // None (negative) without any arc long enough.
  double Rms() const;

 private:
  void close();

  uint64_t key_ = 0;
  bool open_ = false;
  double ref_ = 0;  // the arc's first value: sums are kept relative to it
  double sum_ = 0, sum2_ = 0;
  uint32_t n_ = 0;
  double closedSq_ = 0;
  uint64_t closedN_ = 0;
};

}  // namespace quality
