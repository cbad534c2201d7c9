// -rinex-nav and -rinex: the ephemerides of a run as RINEX navigation files,
// written as they come (a live run's file grows record by record), each
// broadcast once per file. In a directory, a file begins with the first
// ephemeris of its span (with -rinex-split, each hour or day of GPS time).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gnss/analysis_event.h"
#include "observe/fd_writer.h"
#include "observe/rinex_target.h"
#include "rinex/nav_file.h"

namespace observe {

class RinexNavOutput {
 public:
  // Writes to `target`'s files in RINEX `version` (3: 3.05, 4: 4.00);
  // `program` goes into the headers. Needs the analyzer's records
  // (DecodeForEvents).
  RinexNavOutput(RinexTarget target, std::string program, int version = 3);
  RinexNavOutput(const RinexNavOutput&) = delete;
  RinexNavOutput& operator=(const RinexNavOutput&) = delete;
  ~RinexNavOutput();

  void OnEvent(const gnss::AnalysisEvent& e);
  // Closes the last file (a fixed one gets its header if nothing else was
  // written) and waits until all is written.
  void Finish();
  uint64_t Records() const { return records_; }

 private:
  void submit(int lines);
  void open(const util::Time& dataTime);
  void close();

  RinexTarget target_;
  std::string program_;
  int version_;
  util::Time created_;
  std::unique_ptr<rinex::NavFile> file_;
  std::unique_ptr<BackgroundFdWriter> writer_;
  RinexTarget::File out_;
  std::string openError_;  // the path of a file that could not be made, and why
  util::Time spanStart_;   // of the open file
  std::string text_;
  std::vector<char> buf_;
  int leap_ = -1;
  util::Time dataTime_;  // of the last observation message
  uint64_t records_ = 0;
};

}  // namespace observe
