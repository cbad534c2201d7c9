#include "input/file_source.h"

#include <cerrno>
#include <cstring>

#include "util/platform.h"

namespace input {

std::pair<std::unique_ptr<FileSource>, std::string> FileSource::Open(const std::string& path) {
  std::FILE* f = util::OpenFileForRead(path);
  if (f == nullptr) return {nullptr, std::strerror(errno)};
  return {std::unique_ptr<FileSource>(new FileSource(path, f, fileno(f))), std::string()};
}

std::unique_ptr<FileSource> FileSource::Stdin() {
  util::PrepareStdStreams();  // bytes, not text, on every platform
  return std::unique_ptr<FileSource>(new FileSource("-", nullptr, 0));
}

FileSource::FileSource(std::string name, std::FILE* file, int fd)
    : name_(std::move(name)), file_(file), fd_(fd), regular_(util::IsRegularFileFd(fd)) {}

FileSource::~FileSource() {
  if (file_ != nullptr) std::fclose(file_);
}

ReadOutcome FileSource::Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) {
  if (!regular_ && !util::WaitReadable(fd_, static_cast<int>(timeout.count()))) {
    return ReadOutcome::Retry();
  }
  const util::FdRead r = util::ReadSomeFd(fd_, buf);
  if (r.n > 0) return ReadOutcome::Data(r.n);
  if (r.end) return ReadOutcome::End();
  if (!r.error.empty()) return ReadOutcome::Error(r.error);
  return ReadOutcome::Retry();
}

}  // namespace input
