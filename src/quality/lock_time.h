// Lock time indicators and what they say about continuity: each table's
// minimum lock time, and the judgement of one signal's indicator against its
// previous epoch (a slip when the lock time went down, when it is too short for
// the time since that epoch, or when the half-cycle flag turned on).
#pragma once

#include <cstdint>
#include <optional>

namespace quality {

enum class LockTable : uint8_t {
  kMsm,          // MSM2..MSM5: 4 bits
  kMsmExtended,  // MSM6, MSM7: 10 bits
  kLegacy,       // 1001..1004, 1009..1012: 7 bits, seconds
};

// The minimum lock time (ms) that indicator `ind` of table `t` stands for;
// values past a table's last defined one count as that one.
int64_t MinLockMs(LockTable t, uint32_t ind);
// The lock time (ms) the signal is known to be below: the next indicator's
// minimum; none for a table's last defined value.
std::optional<int64_t> LockBoundMs(LockTable t, uint32_t ind);

enum class SlipReason : uint8_t { kNone, kLockDown, kLockShort, kHalfCycle };
// "lock-down", "lock-short", "half-cycle"; "" for kNone.
const char* SlipReasonName(SlipReason r);

// One epoch's lock information of a signal.
struct LockSample {
  LockTable table = LockTable::kMsm;
  uint16_t ind = 0;
  bool half = false;
  int64_t ms = 0;  // the epoch's time
};

// The verdict on `now` after `prev` (none: the first epoch, never a slip).
SlipReason JudgeLock(const std::optional<LockSample>& prev, const LockSample& now);

}  // namespace quality
