// -rinex-obs: the observations of a run (MSM1..MSM7 of every system) as a
// RINEX 3.05 observation file. The header must list every observation type,
// which only the whole input tells, so epochs are spooled to a temporary file
// as they come (memory stays bounded however long the run) and the file is
// written when the input ends.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "gnss/analysis_event.h"
#include "observe/fd_writer.h"
#include "rinex/obs_file.h"
#include "rtcm/msm.h"

namespace observe {

class RinexObsOutput {
 public:
  // Writes to descriptor `fd` (not closed here), named `output` in failure
  // notices; `program` and `marker` go into the header. Needs the analyzer's
  // records (DecodeForEvents).
  RinexObsOutput(int fd, std::string output, std::string program, std::string marker);
  RinexObsOutput(const RinexObsOutput&) = delete;
  RinexObsOutput& operator=(const RinexObsOutput&) = delete;
  ~RinexObsOutput();

  void OnEvent(const gnss::AnalysisEvent& e);
  // Writes the header and every epoch, and waits until all is written. A spool
  // that could not be made or read is said on standard error.
  void Finish();
  uint64_t Epochs() const { return epochs_; }

 private:
  void msm(const rtcm::MsmObservations& m, const gnss::FrameInfo& f);
  void station(const gnss::FrameInfo& f);
  // Writes the oldest open epoch to the spool.
  void spoolEpoch();
  void write(std::string& text, uint64_t lines);

  // One record of the spool: an epoch ('E': sec, nsec) or a value ('V').
  struct SpoolRecord {
    char kind;
    char sat[4];
    char type[4];
    uint8_t lli, ssi;
    int32_t nsec;
    int64_t sec;
    double value;
  };
  struct Lock {
    uint32_t ms = 0;
    util::Time at;
  };

  BackgroundFdWriter writer_;
  rinex::ObsHeaderInfo header_;
  std::FILE* spool_ = nullptr;
  std::map<util::Time, rinex::ObsEpoch> open_;  // epochs that may still grow
  util::Time newest_;
  std::map<std::string, Lock> locks_;  // by satellite and signal: "G051C"
  std::map<int, bool> gloSlots_;
  const rtcm::GloChannels* gloChannels_ = nullptr;
  bool havePosition1005_ = false;
  uint64_t epochs_ = 0;
  std::vector<char> buf_;
};

}  // namespace observe
