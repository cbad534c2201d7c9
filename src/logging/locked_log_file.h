// Opening a log file that other runs of the program may be writing at the same
// time. A run holds an exclusive lock on every log file it has open, and a file
// is moved aside (CheckRotateFile) only by whoever holds the lock on the file of
// that name. So a live run's file is never moved under it, two runs never shift
// one series of backups at once, and no file receives the lines of two runs: a
// run that finds the name held writes to a file of its own instead.
#pragma once

#include <string>
#include <string_view>

#include "util/status.h"

namespace logging {

struct LockedLogFile {
  int fd = -1;           // appending; locked unless `lockErr` says otherwise
  std::string path;      // the file opened
  bool ownName = false;  // `path` is the process-id name: the configured one was held
  std::string lockErr;   // why the file system could not lock it; it is used unlocked
};

// `base` + `ext` with "-" and `pid` before the extension: "logs/app-4711.log".
std::string ProcessIdFileName(std::string_view base, std::string_view ext, int pid);

// Opens a fresh file `base` + `ext` for appending and locks it: an existing file
// of that name is first moved aside (CheckRotateFile) while its lock is held, and
// missing directories are created. When another open holds that file's lock, or
// at once with `ownName`, the same is done with ProcessIdFileName(base, ext, this
// process). A character device, FIFO or terminal at the name, or a link, is
// opened for appending as it is (unlocked, never moved); a directory or
// anything else is refused. IOError with the text to say when nothing was opened.
util::StatusOr<LockedLogFile> OpenLockedLogFile(const std::string& base, const std::string& ext,
                                                bool ownName);

// Releases the lock and closes `fd`.
void CloseLockedLogFile(int fd);

}  // namespace logging
