// The lock time tables and the slip verdicts on crafted indicator sequences,
// one table of cases per indicator.
#include "quality/lock_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace quality {
namespace {

struct LockCase {
  const char* name;
  LockTable tablePrev;
  uint16_t prev;
  bool halfPrev;
  LockTable table;
  uint16_t now;
  bool half;
  int64_t elapsedMs;
  SlipReason want;
};

TEST(LockTime, VerdictsPerTable) {
  using enum LockTable;
  using enum SlipReason;
  const std::vector<LockCase> cases = {
      // 4 bits, MSM4/MSM5.
      {"msm steady", kMsm, 10, false, kMsm, 10, false, 1000, kNone},
      {"msm went down", kMsm, 10, false, kMsm, 9, false, 1000, kLockDown},
      {"msm 1..2 s after 5 s", kMsm, 6, false, kMsm, 6, false, 5000, kLockShort},
      {"msm stays 0", kMsm, 0, false, kMsm, 0, false, 1000, kLockShort},
      {"msm up but under the step", kMsm, 4, false, kMsm, 5, false, 1500, kLockShort},
      {"msm top value after an hour", kMsm, 15, false, kMsm, 15, false, 3600000, kNone},
      {"msm half turns on", kMsm, 10, false, kMsm, 10, true, 1000, kHalfCycle},
      {"msm half stays on", kMsm, 10, true, kMsm, 10, true, 1000, kNone},
      {"msm half turns off", kMsm, 10, true, kMsm, 10, false, 1000, kNone},
      // 10 bits, MSM6/MSM7.
      {"ext steady", kMsmExtended, 500, false, kMsmExtended, 500, false, 1000, kNone},
      {"ext went down", kMsmExtended, 200, false, kMsmExtended, 199, false, 1000, kLockDown},
      {"ext 64 ms after 1 s", kMsmExtended, 63, false, kMsmExtended, 64, false, 1000, kLockShort},
      {"ext 1 s step at 1 Hz", kMsmExtended, 191, false, kMsmExtended, 192, false, 1000, kNone},
      {"ext top after a day", kMsmExtended, 704, false, kMsmExtended, 704, false, 86400000, kNone},
      {"ext half turns on", kMsmExtended, 300, false, kMsmExtended, 301, true, 1000, kHalfCycle},
      // 7 bits, seconds, legacy.
      {"legacy steady", kLegacy, 24, false, kLegacy, 25, false, 1000, kNone},
      {"legacy stays 0", kLegacy, 0, false, kLegacy, 0, false, 1000, kLockShort},
      {"legacy top", kLegacy, 127, false, kLegacy, 127, false, 600000, kNone},
      {"legacy went down", kLegacy, 50, false, kLegacy, 49, false, 1000, kLockDown},
      {"legacy 12 s after 30 s", kLegacy, 10, false, kLegacy, 12, false, 30000, kLockShort},
      // A signal sent by MSM4 and then by MSM7 compares in milliseconds.
      {"msm to ext, longer", kMsm, 8, false, kMsmExtended, 300, false, 1000, kNone},
      {"ext to msm, shorter", kMsmExtended, 300, false, kMsm, 8, false, 1000, kLockDown},
  };
  for (const LockCase& c : cases) {
    const LockSample prev{c.tablePrev, c.prev, c.halfPrev, 50000};
    const LockSample now{c.table, c.now, c.half, 50000 + c.elapsedMs};
    EXPECT_EQ(JudgeLock(prev, now), c.want) << c.name;
  }
  EXPECT_EQ(JudgeLock(std::nullopt, LockSample{kMsm, 0, true, 0}), kNone) << "first epoch";
}

TEST(LockTime, TableValues) {
  struct Value {
    LockTable t;
    uint32_t ind;
    int64_t ms;
  };
  using enum LockTable;
  const std::vector<Value> values = {
      {kMsm, 0, 0},
      {kMsm, 1, 32},
      {kMsm, 6, 1024},
      {kMsm, 15, 524288},
      {kMsmExtended, 63, 63},
      {kMsmExtended, 64, 64},
      {kMsmExtended, 96, 128},
      {kMsmExtended, 127, 252},
      {kMsmExtended, 704, 67108864},
      {kMsmExtended, 1023, 67108864},
      {kLegacy, 23, 23000},
      {kLegacy, 24, 24000},
      {kLegacy, 48, 72000},
      {kLegacy, 126, 936000},
      {kLegacy, 127, 937000},
  };
  for (const Value& v : values) {
    EXPECT_EQ(MinLockMs(v.t, v.ind), v.ms) << static_cast<int>(v.t) << " " << v.ind;
  }
  // Each table grows with its indicator, and the last value has no bound.
  for (LockTable t : {kMsm, kMsmExtended, kLegacy}) {
    const uint32_t last = t == kMsm ? 15 : t == kMsmExtended ? 704 : 127;
    for (uint32_t i = 0; i < last; ++i) {
      ASSERT_LT(MinLockMs(t, i), MinLockMs(t, i + 1)) << static_cast<int>(t) << " " << i;
      ASSERT_EQ(LockBoundMs(t, i), MinLockMs(t, i + 1));
    }
    EXPECT_FALSE(LockBoundMs(t, last).has_value());
  }
}

}  // namespace
}  // namespace quality
