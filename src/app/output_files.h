// The files that output options name, opened (created or truncated) before the
// input is read: a path that cannot be written ends the run at once instead of
// after the whole input, or never on a live one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_config.h"
#include "util/status.h"

namespace app {

class OutputFiles {
 public:
  // Opens every output of `config` but standard output. The failure names the
  // option, the path and the system's reason; what was opened before it is closed.
  static util::StatusOr<OutputFiles> Open(const RunConfig& config);

  OutputFiles() = default;
  OutputFiles(OutputFiles&& other) noexcept : fds_(std::exchange(other.fds_, {})) {}
  OutputFiles& operator=(OutputFiles&&) = delete;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();

  // The descriptor for `option`'s output: 1 for standard output, -1 when the
  // option was not given or its file is written whole later (-html). It stays ours: closed with
  // this object.
  int Fd(std::string_view option) const;

 private:
  struct Opened {
    std::string option;
    int fd;
    bool ours;  // not standard output
  };
  std::vector<Opened> fds_;
};

}  // namespace app
