#include "quality/lock_time.h"

namespace quality {

namespace {

constexpr uint32_t kMsmLast = 15;
constexpr uint32_t kExtLast = 704;
constexpr uint32_t kLegacyLast = 127;

int64_t MsmMs(uint32_t i) { return i == 0 ? 0 : int64_t{1} << (i + 4); }

// 0..63 in steps of 1 ms, then groups of 32 values, each step twice the last.
int64_t ExtMs(uint32_t i) {
  if (i < 64) return i;
  const uint32_t g = (i - 64) / 32;
  return (int64_t{64} << g) + int64_t{i - 64 - 32 * g} * (int64_t{2} << g);
}

// Seconds: 0..23 in steps of 1, then groups of 24 with doubling steps, the
// last group 7 values; 127 means at least 937 s.
int64_t LegacySeconds(uint32_t i) {
  if (i < 24) return i;
  if (i < 48) return 2 * i - 24;
  if (i < 72) return 4 * i - 120;
  if (i < 96) return 8 * i - 408;
  if (i < 120) return 16 * i - 1176;
  if (i < 127) return 32 * i - 3096;
  return 937;
}

uint32_t LastOf(LockTable t) {
  switch (t) {
    case LockTable::kMsm:
      return kMsmLast;
    case LockTable::kMsmExtended:
      return kExtLast;
    case LockTable::kLegacy:
      return kLegacyLast;
  }
  return 0;
}

}  // namespace

int64_t MinLockMs(LockTable t, uint32_t ind) {
  if (ind > LastOf(t)) ind = LastOf(t);
  switch (t) {
    case LockTable::kMsm:
      return MsmMs(ind);
    case LockTable::kMsmExtended:
      return ExtMs(ind);
    case LockTable::kLegacy:
      return LegacySeconds(ind) * 1000;
  }
  return 0;
}

std::optional<int64_t> LockBoundMs(LockTable t, uint32_t ind) {
  if (ind >= LastOf(t)) return std::nullopt;
  return MinLockMs(t, ind + 1);
}

const char* SlipReasonName(SlipReason r) {
  switch (r) {
    case SlipReason::kNone:
      return "";
    case SlipReason::kLockDown:
      return "lock-down";
    case SlipReason::kLockShort:
      return "lock-short";
    case SlipReason::kHalfCycle:
      return "half-cycle";
  }
  return "";
}

SlipReason JudgeLock(const std::optional<LockSample>& prev, const LockSample& now) {
  if (!prev) return SlipReason::kNone;
  // In milliseconds, so that a signal sent by MSM4 and then MSM7 compares too.
  if (MinLockMs(now.table, now.ind) < MinLockMs(prev->table, prev->ind)) {
    return SlipReason::kLockDown;
  }
  const std::optional<int64_t> bound = LockBoundMs(now.table, now.ind);
  if (bound && *bound <= now.ms - prev->ms) return SlipReason::kLockShort;
  if (now.half && !prev->half) return SlipReason::kHalfCycle;
  return SlipReason::kNone;
}

}  // namespace quality
