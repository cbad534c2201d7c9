#include "quality/signal_tracker.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quality {

namespace {

constexpr size_t kStepsKept = 16;

}  // namespace

const char* InvalidFieldName(InvalidField f) {
  switch (f) {
    case kInvalidPr:
      return "pr";
    case kInvalidPhase:
      return "phase";
    case kInvalidRate:
      return "rate";
    case kInvalidCnr:
      return "cnr";
    case kInvalidCount:
      break;
  }
  return "";
}

int64_t SignalTracker::System::MostFrequentStep() const {
  int64_t best = 0;
  uint64_t most = 0;
  for (const auto& [step, n] : steps) {
    if (n > most || (n == most && step < best)) {
      best = step;
      most = n;
    }
  }
  return best;
}

std::array<uint64_t, 65> SignalTracker::System::SatsPerEpoch() const {
  std::array<uint64_t, 65> out = satsPerEpoch;
  if (epochs > 0) ++out[static_cast<size_t>(std::popcount(openMask))];
  return out;
}

SignalTracker::Signal& SignalTracker::signal(rtcm::MsmSystem sys, uint8_t sat, uint8_t sig) {
  const size_t at = (static_cast<size_t>(sys) * 64 + (sat - 1u)) * 32 + (sig - 1u);
  int32_t& i = index_[at];
  if (i < 0) {
    i = static_cast<int32_t>(signals_.size());
    auto s = std::make_unique<Signal>();
    s->sys = sys;
    s->sat = sat;
    s->sig = sig;
    signals_.push_back(std::move(s));
  }
  return *signals_[static_cast<size_t>(i)];
}

void SignalTracker::epoch(System& s, int64_t ms) {
  if (s.epochs > 0 && ms == s.lastMs) return;
  if (s.epochs > 0) {
    ++s.satsPerEpoch[static_cast<size_t>(std::popcount(s.openMask))];
    const int64_t step = ms - s.lastMs;
    if (step > 0) {
      auto it = std::find_if(s.steps.begin(), s.steps.end(),
                             [step](const auto& p) { return p.first == step; });
      if (it != s.steps.end()) {
        ++it->second;
      } else if (s.steps.size() < kStepsKept) {
        s.steps.emplace_back(step, 1);
      }
      s.interval = s.MostFrequentStep();
    }
  } else {
    s.firstMs = ms;
  }
  ++s.epochs;
  s.lastMs = ms;
  s.openMask = 0;
}

bool SignalTracker::track(System& sys, Signal& s, const SignalObs& o, int64_t ms) {
  if (s.epochs > 0 && ms == s.lastMs) return false;
  if (o.invalid != 0) {
    for (int f = 0; f < kInvalidCount; ++f) {
      if ((o.invalid >> f) & 1u) ++s.invalid[static_cast<size_t>(f)];
    }
  }
  // A cell with neither a range nor a phase observed nothing.
  if (!o.pr && !o.phase) return false;
  bool newArc = s.epochs == 0;
  if (!newArc) {
    const int64_t interval = sys.Interval();
    const int64_t dt = ms - s.lastMs;
    if (dt < 0 || (interval > 0 && static_cast<double>(dt) > kGapIntervals * interval)) {
      newArc = true;
    }
  }
  if (o.hasLock) {
    LockSample now = o.lock;
    now.ms = ms;
    SlipReason r = JudgeLock(s.lastLock, now);
    // Without a phase the indicator only tells of a reset: a lock time of 0
    // beside no phase is no news.
    if (!o.phase && r != SlipReason::kLockDown) r = SlipReason::kNone;
    s.lastLock = now;
    if (r != SlipReason::kNone) {
      newArc = true;
      ++s.slips;
      ++s.slipsBy[static_cast<size_t>(r)];
      if (slipHook_) slipHook_(SlipEvent{s.sys, s.sat, s.sig, ms, r, o.phase.has_value()});
    }
  }
  if (newArc) {
    ++s.arcs;
    s.arcStartMs = ms;
    s.arcEpochs = 0;
  }
  if (s.epochs == 0) s.firstMs = ms;
  ++s.epochs;
  ++s.arcEpochs;
  s.lastMs = ms;
  s.longestArcMs = std::max(s.longestArcMs, ms - s.arcStartMs);
  if (o.cnr > 0) s.cnr.Add(o.cnr);
  sys.openMask |= uint64_t{1} << (o.sat - 1u);
  return true;
}

void SignalTracker::multipath(rtcm::MsmSystem sys, std::span<Signal* const> sigs,
                              std::span<const SignalObs> obs, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    const SignalObs& a = obs[i];
    if (sigs[i] == nullptr || !a.pr || !a.phase || a.freqHz <= 0) continue;
    // The partner: the lowest signal ID on another frequency with a phase.
    size_t partner = end;
    for (size_t j = begin; j < end; ++j) {
      const SignalObs& b = obs[j];
      if (!b.phase || b.freqHz <= 0 || std::fabs(b.freqHz - a.freqHz) < 1e3) continue;
      if (partner == end || b.sig < obs[partner].sig) partner = j;
    }
    if (partner == end) continue;
    const SignalObs& b = obs[partner];
    const Signal& sj = sigs[partner] != nullptr ? *sigs[partner] : signal(sys, b.sat, b.sig);
    const uint64_t key =
        (uint64_t{b.sig} << 56) | ((sigs[i]->arcs & 0xFFFFFFF) << 28) | (sj.arcs & 0xFFFFFFF);
    sigs[i]->mp.Add(key, MultipathCombination(*a.pr, *a.phase, *b.phase, a.freqHz, b.freqHz));
  }
}

void SignalTracker::Add(rtcm::MsmSystem sys, int64_t ms, std::span<const SignalObs> obs) {
  System& s = systems_[static_cast<size_t>(sys)];
  epoch(s, ms);
  scratch_.assign(obs.size(), nullptr);
  for (size_t i = 0; i < obs.size(); ++i) {
    const SignalObs& o = obs[i];
    if (o.sat < 1 || o.sat > 64 || o.sig < 1 || o.sig > 32) continue;
    Signal& sg = signal(sys, o.sat, o.sig);
    if (track(s, sg, o, ms)) scratch_[i] = &sg;
  }
  for (size_t begin = 0; begin < obs.size();) {
    size_t end = begin + 1;
    while (end < obs.size() && obs[end].sat == obs[begin].sat) ++end;
    multipath(sys, scratch_, obs, begin, end);
    begin = end;
  }
}

}  // namespace quality
