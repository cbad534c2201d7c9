#include "input/file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/platform.h"

namespace input {

util::StatusOr<std::unique_ptr<FileSource>> FileSource::Open(const std::string& path) {
  std::FILE* f = util::OpenFileForRead(path);
  if (f == nullptr) return util::Status::IOError(std::strerror(errno));
  return std::unique_ptr<FileSource>(new FileSource(path, f, fileno(f)));
}

std::unique_ptr<FileSource> FileSource::Stdin() {
  util::PrepareStdStreams();  // bytes, not text, on every platform
  return std::unique_ptr<FileSource>(new FileSource("-", nullptr, 0));
}

FileSource::FileSource(std::string name, std::FILE* file, int fd)
    : name_(std::move(name)), file_(file), fd_(fd), regular_(util::IsRegularFileFd(fd)) {
  if (regular_) ahead_ = std::make_unique<uint8_t[]>(kReadAhead);
}

FileSource::~FileSource() {
  if (file_ != nullptr) std::fclose(file_);
}

ReadOutcome FileSource::readAhead(std::span<uint8_t> buf) {
  if (aheadPos_ == aheadEnd_) {
    const util::FdRead r = util::ReadSomeFd(fd_, {ahead_.get(), kReadAhead});
    if (r.n == 0) {
      if (r.end) return ReadOutcome::End();
      if (!r.error.empty()) return ReadOutcome::Error(r.error);
      return ReadOutcome::Retry();
    }
    aheadPos_ = 0;
    aheadEnd_ = r.n;
  }
  const size_t n = std::min(buf.size(), aheadEnd_ - aheadPos_);
  std::memcpy(buf.data(), ahead_.get() + aheadPos_, n);
  aheadPos_ += n;
  return ReadOutcome::Data(n);
}

ReadOutcome FileSource::Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) {
  if (regular_) return readAhead(buf);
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
