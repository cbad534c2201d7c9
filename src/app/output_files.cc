#include "app/output_files.h"

#include "util/platform.h"

namespace app {

util::StatusOr<OutputFiles> OutputFiles::Open(const RunConfig& config) {
  OutputFiles files;
  for (const OutputPath& out : config.outputs) {
    if (out.IsStdout()) {
      files.fds_.push_back({out.option, 1, false});
      continue;
    }
    const util::StatusOr<int> fd = util::OpenTruncateFile(out.path);
    if (!fd.ok()) {
      return util::Status::IOError("-" + out.option + " \"" + out.path +
                                   "\": cannot be created or truncated: " + fd.status().message());
    }
    // A page is written whole later, to a new file renamed over this one: the
    // opening only proves the path writable.
    if (out.option == kHtmlOption) {
      util::CloseFd(fd.value());
      continue;
    }
    files.fds_.push_back({out.option, fd.value(), true});
  }
  return files;
}

OutputFiles::~OutputFiles() {
  for (const Opened& o : fds_) {
    if (o.ours) util::CloseFd(o.fd);
  }
}

int OutputFiles::Fd(std::string_view option) const {
  for (const Opened& o : fds_) {
    if (o.option == option) return o.fd;
  }
  return -1;
}

}  // namespace app
