// Where the RINEX files of a run go: the one file an option named, opened
// before the input was read (-rinex-obs PATH, -rinex-nav PATH), or files in a
// directory (-rinex DIR) named as RINEX 3 names them, from the span of data
// each holds, optionally one per hour or day.
#pragma once

#include <cstdint>
#include <string>

#include "rinex/file_name.h"
#include "util/status.h"
#include "util/time.h"

namespace observe {

class RinexTarget {
 public:
  // The file open on `fd` (not closed here), `path` for notices.
  static RinexTarget Fixed(int fd, std::string path);
  // Files in `dir`: `station` (9 characters) and `source` ('R', 'S') name them;
  // with `splitSeconds` > 0 a new file begins at every multiple of it in GPS time.
  static RinexTarget Directory(std::string dir, std::string station, char source,
                               int64_t splitSeconds);

  bool Named() const { return !dir_.empty(); }
  int64_t SplitSeconds() const { return split_; }
  // The first instant of the span holding `t` (`t` itself without a split).
  util::Time SpanStart(const util::Time& t) const;
  // Whether `a` and `b` lie in one span.
  bool SameSpan(const util::Time& a, const util::Time& b) const;

  struct File {
    int fd = -1;
    std::string path;
    bool owned = false;  // closed by Close
  };
  // The file for data from `start` over `seconds` (interval `intervalMs`, 0 for
  // a navigation file) of type `type` ("MO", "MN"): a directory's file is
  // created or truncated. The failure names the path and the reason.
  util::StatusOr<File> Open(const util::Time& start, int64_t seconds, int64_t intervalMs,
                            const char* type) const;
  static void Close(File& f);
  // The path a file of a directory would have; the fixed path otherwise.
  std::string PathOf(const util::Time& start, int64_t seconds, int64_t intervalMs,
                     const char* type) const;

 private:
  int fd_ = -1;
  std::string path_;
  std::string dir_;
  std::string station_;
  char source_ = 'R';
  int64_t split_ = 0;
};

}  // namespace observe
