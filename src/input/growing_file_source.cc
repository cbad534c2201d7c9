#include "input/growing_file_source.h"

#include <algorithm>
#include <thread>

#include "util/platform.h"

namespace input {

GrowingFileSource::GrowingFileSource(std::unique_ptr<FileSource> file, Notice notice)
    : file_(std::move(file)), notice_(std::move(notice)) {}

ReadOutcome GrowingFileSource::Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) {
  ReadOutcome r = file_->Read(buf, timeout);
  if (r.status == ReadStatus::kData) {
    position_ += static_cast<int64_t>(r.size);
    return r;
  }
  if (r.status != ReadStatus::kEnd) return r;
  const int64_t size = util::FdFileSize(file_->fd());
  if (size >= 0 && size < position_) {
    if (!util::SeekFd(file_->fd(), 0)) return ReadOutcome::Error("cannot go back to the start");
    if (notice_)
      notice_("rtcmscope: " + file_->Name() + ": file cut back to " + std::to_string(size) +
              " bytes; reading it again from the start");
    position_ = 0;
    return ReadOutcome::Break();
  }
  std::this_thread::sleep_for(std::min(timeout, kPollEvery));
  return ReadOutcome::Retry();
}

}  // namespace input
