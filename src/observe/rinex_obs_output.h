// -rinex-obs and -rinex: the observations of a run (MSM1..MSM7 of every
// system, legacy 1001-1004 and 1009-1012) as RINEX 3.05 observation files. A
// header must list every observation type of its file, which only the file's
// whole span tells, so epochs are spooled to a temporary file as they come
// (memory stays bounded however long the run) and a file is written when its
// span ends: the input's end, or the hour or day boundary of -rinex-split.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gnss/analysis_event.h"
#include "observe/fd_writer.h"
#include "observe/rinex_target.h"
#include "rinex/obs_file.h"
#include "rtcm/legacy_obs.h"
#include "rtcm/msm.h"
#include "util/temp_file.h"

namespace observe {

struct RinexObsSettings {
  std::string program;  // "rtcmscope 1.2.3", for the header
  std::string marker;   // MARKER NAME
  // Keeps only epochs whose GPS time is a multiple of it (0: every epoch).
  int64_t interval_ms = 0;
};

class RinexObsOutput {
 public:
  // Writes to `target`'s files; needs the analyzer's records (DecodeForEvents).
  RinexObsOutput(RinexTarget target, RinexObsSettings settings);
  RinexObsOutput(const RinexObsOutput&) = delete;
  RinexObsOutput& operator=(const RinexObsOutput&) = delete;
  ~RinexObsOutput();

  void OnEvent(const gnss::AnalysisEvent& e);
  // Writes the last file (header and every epoch) and waits until all is
  // written. A file or spool that failed is said on standard error once and its
  // epochs count as lost output.
  void Finish();
  uint64_t Epochs() const { return epochs_; }

 private:
  // What an epoch that may still grow holds: every value given, in the order
  // they came (legacy ones weak: an MSM's value of the same signal wins), and
  // the types its messages carry (a header lists them, values or not).
  struct Put {
    uint32_t sat;   // rinex::PackCode("G05")
    uint32_t type;  // rinex::PackCode("C1C")
    rinex::ObsValue value;
    bool weak;
  };
  struct OpenEpoch {
    std::vector<Put> puts;
    std::vector<uint32_t> types;  // system letter << 24 | type
  };

  void msm(const rtcm::MsmObservations& m, const gnss::FrameInfo& f);
  // `time`: the analyzer's time of the message, which places the epoch field
  // before any data did.
  void legacy(const rtcm::LegacyObservations& o, const util::Time& time);
  void placeHeldGlonass();
  // A legacy satellite's values of one band into `epoch` (null: off the grid).
  void legacyBand(const rtcm::LegacyObservations& o, const rtcm::LegacySat& s, uint32_t sat,
                  int band, double l1pr, const util::Time& t, OpenEpoch* epoch);
  // The open epoch of time `t`, after the epochs too old to grow went to the
  // spool; null when `t` lies off the -rinex-interval grid.
  OpenEpoch* epochAt(const util::Time& t);
  bool onGrid(const util::Time& t) const;
  // The loss-of-lock indicator of a signal whose lock time is at least `ms`
  // (and below `belowMs`, 0: unbounded) at `t`: bit 0 when it went down since
  // the signal's last epoch, or is shorter than the time since; kept for the
  // next epoch on the grid when this one is left out.
  uint8_t lossOfLock(uint64_t key, uint32_t ms, uint32_t belowMs, const util::Time& t, bool kept);
  void station(const gnss::FrameInfo& f);
  // Writes the oldest open epoch to the spool, after closing the file of the
  // span before it.
  void spoolEpoch();
  // Writes the file of the spooled span: header, then the epochs.
  void closeSpan();
  void spoolFailed(const std::string& reason);

  // An epoch in the spool: its time and count of values (rinex::ObsEntry),
  // which follow it.
  struct SpoolEpoch {
    int64_t sec;
    int32_t nsec;
    uint32_t values;
  };
  struct Lock {
    uint32_t ms = 0;
    util::Time at;
    bool seen = false;
    uint8_t pending = 0;  // LLI of epochs left out of the grid
  };
  struct Range {
    double m = 0;
    util::Time at;
  };
  struct HeldLegacy {
    rtcm::LegacyObservations obs;
    util::Time time;
  };

  RinexTarget target_;
  RinexObsSettings settings_;
  rinex::ObsHeaderInfo header_;
  std::unique_ptr<util::TempFile> spool_;
  std::string spoolError_;  // the spool's failure, said once
  std::map<util::Time, OpenEpoch> open_;
  // Spooled epochs' lists, emptied, for the next epochs: each epoch would
  // otherwise grow its lists anew from nothing.
  std::vector<OpenEpoch> spare_;
  util::Time newest_;
  // By satellite and signal (and legacy or MSM, whose lock times differ).
  std::unordered_map<uint64_t, Lock> locks_;
  std::array<bool, 256> gloSlots_{};  // GLONASS slots seen
  const rtcm::GloChannels* gloChannels_ = nullptr;
  std::vector<HeldLegacy> heldGlonass_;
  std::map<int, int> legacyChannels_;  // GLONASS slot -> k of 1009..1012
  // The last full L1 pseudorange of each satellite, which resolves the
  // light-millisecond ambiguity of 1001/1003/1009/1011.
  std::unordered_map<uint32_t, Range> ranges_;
  // Legacy phase minus pseudorange (cycles) by satellite and signal: kept
  // continuous across the sender's 1500-cycle roll-overs.
  std::unordered_map<uint64_t, double> legacyPhaseOffset_;
  bool havePosition1005_ = false;
  uint64_t epochs_ = 0;
  // The span being spooled: its epochs, first and last, how often each step
  // between epochs came (the interval of a file's name) and its types.
  uint64_t spanEpochs_ = 0;
  util::Time spanFirst_, spanLast_;
  std::map<int64_t, uint64_t> steps_;
  std::unordered_set<uint32_t> spanTypes_;
  std::vector<rinex::ObsEntry> entries_;  // reused
  std::vector<char> buf_;
};

}  // namespace observe
