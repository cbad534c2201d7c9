// -rinex-nav: the ephemerides of a run as a RINEX navigation file, written as
// they come (a live run's file grows record by record), each broadcast once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gnss/analysis_event.h"
#include "observe/fd_writer.h"
#include "rinex/nav_file.h"

namespace observe {

class RinexNavOutput {
 public:
  // Writes to descriptor `fd` (not closed here), named `output` in failure
  // notices; `program` goes into the header. Needs the analyzer's records
  // (DecodeForEvents).
  RinexNavOutput(int fd, std::string output, std::string program);
  RinexNavOutput(const RinexNavOutput&) = delete;
  RinexNavOutput& operator=(const RinexNavOutput&) = delete;

  void OnEvent(const gnss::AnalysisEvent& e);
  // Writes the header if nothing else was, and waits until all is written.
  void Finish();
  uint64_t Records() const { return file_.Records(); }

 private:
  void submit(int lines);

  rinex::NavFile file_;
  BackgroundFdWriter writer_;
  std::string text_;
  std::vector<char> buf_;
  int leap_ = -1;
  util::Time dataTime_;  // of the last observation message
};

}  // namespace observe
