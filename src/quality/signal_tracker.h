// Per satellite and signal of every system: epochs, tracking arcs, slips, CNR,
// values marked invalid and code multipath; per system: satellites per epoch.
// Fed one message's observations at a time. Memory grows with the number of
// distinct satellite signals, never with the input's length.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quality/cnr_histogram.h"
#include "quality/lock_time.h"
#include "quality/multipath.h"
#include "rtcm/msm.h"

namespace quality {

enum InvalidField : uint8_t { kInvalidPr, kInvalidPhase, kInvalidRate, kInvalidCnr, kInvalidCount };
// "pr", "phase", "rate", "cnr".
const char* InvalidFieldName(InvalidField f);

// One signal of one satellite in one message.
struct SignalObs {
  uint8_t sat = 0;              // satellite ID 1..64
  uint8_t sig = 0;              // MSM signal ID 1..32 (legacy signals by their code)
  double freqHz = 0;            // 0 when not known
  std::optional<double> pr;     // metres
  std::optional<double> phase;  // metres
  double cnr = 0;               // dB-Hz; 0 when not given
  bool hasLock = false;
  LockSample lock;      // its `ms` is set by the tracker
  uint8_t invalid = 0;  // bit f: the message carries field f and marks it invalid
};

struct SlipEvent {
  rtcm::MsmSystem sys = rtcm::MsmSystem::kNone;
  uint8_t sat = 0;
  uint8_t sig = 0;
  int64_t ms = 0;  // Unix milliseconds of the epoch
  SlipReason reason = SlipReason::kNone;
  bool phase = true;  // the cell had a phase
};

class SignalTracker {
 public:
  static constexpr int kSystems = 8;  // rtcm::MsmSystem values
  // An arc breaks at a gap longer than this many epoch intervals of its system.
  static constexpr double kGapIntervals = 1.5;

  struct Signal {
    rtcm::MsmSystem sys = rtcm::MsmSystem::kNone;
    uint8_t sat = 0;
    uint8_t sig = 0;
    uint64_t epochs = 0;  // with a range or a phase
    int64_t firstMs = 0, lastMs = 0;
    uint64_t arcs = 0;
    int64_t arcStartMs = 0;
    uint64_t arcEpochs = 0;    // of the open arc
    int64_t longestArcMs = 0;  // first to last epoch, closed arcs and the open one
    std::optional<LockSample> lastLock;
    uint64_t slips = 0;
    std::array<uint64_t, 4> slipsBy{};  // by SlipReason
    std::array<uint64_t, kInvalidCount> invalid{};
    CnrHistogram cnr;
    MultipathArcs mp;
  };

  struct System {
    uint64_t epochs = 0;
    int64_t firstMs = 0, lastMs = 0;          // of its epochs
    uint64_t openMask = 0;                    // satellites with a value at lastMs
    std::array<uint64_t, 65> satsPerEpoch{};  // closed epochs by satellite count
    // Steps between epochs (ms) and how often each came; a few kept.
    std::vector<std::pair<int64_t, uint64_t>> steps;
    // The most frequent of `steps`.
    int64_t MostFrequentStep() const;
    // The epoch interval: the most frequent step; 0 before the second epoch.
    int64_t Interval() const { return interval; }
    int64_t interval = 0;  // kept as the steps come
    // Satellites per epoch, the open epoch included.
    std::array<uint64_t, 65> SatsPerEpoch() const;
  };

  void SetSlipHook(std::function<void(const SlipEvent&)> hook) { slipHook_ = std::move(hook); }

  // The observations of one message of system `sys` at epoch `ms` (Unix ms),
  // grouped by satellite. A signal seen again at the same epoch counts once.
  void Add(rtcm::MsmSystem sys, int64_t ms, std::span<const SignalObs> obs);

  // Every signal seen, in the order first seen.
  const std::vector<std::unique_ptr<Signal>>& Signals() const { return signals_; }
  const System& SystemOf(rtcm::MsmSystem sys) const { return systems_[static_cast<size_t>(sys)]; }

 private:
  Signal& signal(rtcm::MsmSystem sys, uint8_t sat, uint8_t sig);
  void epoch(System& s, int64_t ms);
  // Epochs, arcs, slips, CNR and invalid values; false for a repeat or a
  // cell without a range or phase (only its invalid values count).
  bool track(System& sys, Signal& s, const SignalObs& o, int64_t ms);
  // Multipath of the signals obs[begin, end) of one satellite; sigs[i] is
  // null for a repeat.
  void multipath(rtcm::MsmSystem sys, std::span<Signal* const> sigs, std::span<const SignalObs> obs,
                 size_t begin, size_t end);

  std::array<System, kSystems> systems_{};
  std::vector<int32_t> index_ = std::vector<int32_t>(kSystems * 64 * 32, -1);
  std::vector<std::unique_ptr<Signal>> signals_;
  std::vector<Signal*> scratch_;
  std::function<void(const SlipEvent&)> slipHook_;
};

}  // namespace quality
