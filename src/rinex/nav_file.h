// A mixed RINEX navigation file (3.05, or 4.00 where its header and the
// "> EPH" line before each record differ) made as a stream goes by: the header
// first, then each satellite's broadcast once (a repeated broadcast of the
// same issue of data is left out), in the order they came.
#pragma once

#include <set>
#include <string>

#include "rinex/nav_record.h"

namespace rinex {

class NavFile {
 public:
  // `program`: "rtcmscope 1.2.3" for the PGM / RUN BY / DATE line; `created`
  // its date; `version` 3 or 4.
  NavFile(std::string program, util::Time created, int version = 3);

  // Appends to `out` the header (before the first record) and the record of
  // `r` when it is an ephemeris not yet written. Returns the lines appended.
  int Take(const rtcm::Record& r, const NavContext& ctx, std::string& out);
  // GPS - UTC from a 1013; written into the header when it comes before the
  // first record.
  void SetLeapSeconds(int leap) { leap_ = leap; }
  // Appends the header if no record made it: a file is a valid, empty one.
  int Finish(std::string& out);
  uint64_t Records() const { return records_; }

 private:
  int header(std::string& out);

  std::string program_;
  util::Time created_;
  int version_;
  std::set<NavKey> written_;
  bool headerDone_ = false;
  int leap_ = -1;  // unknown
  uint64_t records_ = 0;
};

}  // namespace rinex
