// The tracker on crafted observations: arcs at gaps and slips, slips handed
// on, multipath with its arc means removed, satellites per epoch and CNR
// quantiles.
#include "quality/signal_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quality {
namespace {

constexpr double kQtL1 = 1575.42e6;
constexpr double kQtL2 = 1227.60e6;

// Satellite 5 on 1C (ID 2) and 2W (ID 10): the ranges share a geometry, 1C's
// code carries `mp`, the phases carry constant ambiguities.
std::vector<SignalObs> QtEpoch(int64_t k, double mp, uint16_t lock1, double cnr = 45) {
  const double rho = 2.2e7 + 700.0 * static_cast<double>(k);
  SignalObs a, b;
  a.sat = b.sat = 5;
  a.sig = 2;
  b.sig = 10;
  a.freqHz = kQtL1;
  b.freqHz = kQtL2;
  a.pr = rho + mp;
  b.pr = rho;
  a.phase = rho + 12.345;
  b.phase = rho - 67.8;
  a.cnr = cnr;
  b.cnr = 40;
  a.hasLock = b.hasLock = true;
  a.lock = {LockTable::kMsmExtended, lock1, false, 0};
  b.lock = {LockTable::kMsmExtended, 600, false, 0};
  return {a, b};
}

TEST(SignalTracker, ArcsSlipsAndMultipath) {
  SignalTracker t;
  std::vector<SlipEvent> slips;
  t.SetSlipHook([&](const SlipEvent& s) { slips.push_back(s); });
  int64_t ms = 1'600'000'000'000;
  int64_t k = 0;
  // 20 epochs at 1 Hz, multipath +-1 cm; a gap of 3 s; 20 more at +-2 cm; a
  // lock that goes down; 20 more at +-3 cm.
  auto run = [&](int n, double amp, uint16_t lock) {
    for (int i = 0; i < n; ++i) {
      const std::vector<SignalObs> obs = QtEpoch(k++, i % 2 ? amp : -amp, lock);
      t.Add(rtcm::MsmSystem::kGps, ms, obs);
      t.Add(rtcm::MsmSystem::kGps, ms, obs);  // the same epoch again counts once
      ms += 1000;
    }
  };
  run(20, 0.01, 600);
  ms += 2000;
  run(20, 0.02, 600);
  run(20, 0.03, 500);

  ASSERT_EQ(t.Signals().size(), 2u);
  const SignalTracker::Signal& l1 = *t.Signals()[0];
  EXPECT_EQ(l1.epochs, 60u);
  EXPECT_EQ(l1.arcs, 3u);
  EXPECT_EQ(l1.slips, 1u);
  EXPECT_EQ(l1.slipsBy[static_cast<size_t>(SlipReason::kLockDown)], 1u);
  EXPECT_EQ(l1.longestArcMs, 19000);
  ASSERT_EQ(slips.size(), 1u);
  EXPECT_EQ(slips[0].sat, 5);
  EXPECT_EQ(slips[0].sig, 2);
  EXPECT_EQ(slips[0].reason, SlipReason::kLockDown);
  // Each arc's ambiguities and mean are its own: sqrt((1+4+9)/3) cm.
  EXPECT_NEAR(l1.mp.Rms(), std::sqrt((1e-4 + 4e-4 + 9e-4) / 3), 1e-6);
  EXPECT_EQ(l1.mp.Count(), 60u);
  // 2W's code carries no multipath; its arcs break at its own gap only.
  const SignalTracker::Signal& l2 = *t.Signals()[1];
  EXPECT_EQ(l2.arcs, 2u);
  EXPECT_NEAR(l2.mp.Rms(), 0.0, 1e-6);

  const SignalTracker::System& gps = t.SystemOf(rtcm::MsmSystem::kGps);
  EXPECT_EQ(gps.Interval(), 1000);
  EXPECT_EQ(gps.epochs, 60u);
  EXPECT_EQ(gps.SatsPerEpoch()[1], 60u);
}

TEST(SignalTracker, ShortArcsAndUnknownFrequenciesGiveNoMultipath) {
  SignalTracker t;
  int64_t ms = 0;
  for (int i = 0; i < 9; ++i, ms += 1000) {
    t.Add(rtcm::MsmSystem::kGps, ms, QtEpoch(i, 0.5 * (i % 2), 700));
  }
  EXPECT_LT(t.Signals()[0]->mp.Rms(), 0) << "an arc of 9 epochs is too short";
  SignalTracker g;
  for (int i = 0; i < 30; ++i) {
    std::vector<SignalObs> obs = QtEpoch(i, 0.5 * (i % 2), 700);
    obs[1].freqHz = 0;  // a GLONASS satellite whose channel the stream never gave
    g.Add(rtcm::MsmSystem::kGlonass, i * 1000, obs);
  }
  EXPECT_EQ(g.Signals()[0]->mp.Count(), 0u);
}

TEST(CnrHistogram, QuantilesAtFieldResolution) {
  CnrHistogram h;
  EXPECT_FALSE(h.Mean().has_value());
  for (int i = 1; i <= 100; ++i) h.Add(30 + i * 0.0625);  // 30.0625 .. 36.25
  EXPECT_EQ(h.Count(), 100u);
  EXPECT_DOUBLE_EQ(*h.Min(), 30.0625);
  EXPECT_DOUBLE_EQ(*h.Max(), 36.25);
  EXPECT_DOUBLE_EQ(*h.Quantile(0.1), 30.625);
  EXPECT_DOUBLE_EQ(*h.Quantile(0.5), 33.125);
  EXPECT_DOUBLE_EQ(*h.Quantile(0.9), 35.625);
  EXPECT_NEAR(*h.Mean(), 33.15625, 1e-9);
  h.Add(99);  // beyond the field: the last bin
  EXPECT_DOUBLE_EQ(*h.Max(), 63.9375);
}

}  // namespace
}  // namespace quality
