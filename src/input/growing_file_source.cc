#include "input/growing_file_source.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "util/platform.h"

namespace input {

GrowingFileSource::GrowingFileSource(std::unique_ptr<FileSource> file, Notice notice)
    : name_(file->Name()), file_(std::move(file)), notice_(std::move(notice)) {}

ReadOutcome GrowingFileSource::Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) {
  // Once the end was reached, whatever comes next may belong to another file,
  // or to this one written anew: look before reading on.
  if (at_end_) {
    if (auto changed = look()) return *changed;
  }
  ReadOutcome r = file_->Read(buf, timeout);
  if (r.status == ReadStatus::kData) {
    at_end_ = false;
    position_ += static_cast<int64_t>(r.size);
    keepTail(buf.first(r.size));
    return r;
  }
  if (r.status != ReadStatus::kEnd) return r;
  at_end_ = true;
  std::this_thread::sleep_for(std::min(timeout, kPollEvery));
  return ReadOutcome::Retry();
}

std::optional<ReadOutcome> GrowingFileSource::look() {
  const util::FileIdentity named = util::IdentityOfPath(name_);
  const util::FileIdentity open = util::IdentityOfFd(file_->fd());
  if (!named.exists) {
    // The open file is read on: its writer may not be done with it.
    if (!missing_said_) say(name_ + ": no file of this name any more; waiting for one");
    missing_said_ = true;
    return std::nullopt;
  }
  missing_said_ = false;
  if (!named.SameFileAs(open)) {
    // What the writer added before the switch is read first.
    if (open.size > position_) return std::nullopt;
    util::StatusOr<std::unique_ptr<FileSource>> opened = FileSource::Open(name_);
    if (!opened.ok()) {
      return ReadOutcome::Error("cannot open the new file: " + opened.status().message());
    }
    std::unique_ptr<FileSource> file = std::move(opened).value();
    if (!file->regular()) return ReadOutcome::Error("the new file is not a regular file");
    file_ = std::move(file);
    position_ = 0;
    tail_.clear();
    at_end_ = false;
    say(name_ + ": another file under this name; reading it from the start");
    return ReadOutcome::Break();
  }
  if (open.size >= 0 && open.size < position_) {
    return readAgain(name_ + ": file cut back to " + std::to_string(open.size) +
                     " bytes; reading it again from the start");
  }
  if (open.size > position_ && !tailUnchanged()) {
    return readAgain(name_ + ": file written anew; reading it again from the start");
  }
  return std::nullopt;
}

ReadOutcome GrowingFileSource::readAgain(const std::string& line) {
  if (!util::SeekFd(file_->fd(), 0)) return ReadOutcome::Error("cannot go back to the start");
  say(line);
  position_ = 0;
  tail_.clear();
  at_end_ = false;
  return ReadOutcome::Break();
}

void GrowingFileSource::keepTail(std::span<const uint8_t> bytes) {
  const auto from = bytes.size() > kTail ? bytes.end() - kTail : bytes.begin();
  tail_.append(from, bytes.end());
  if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
}

bool GrowingFileSource::tailUnchanged() {
  if (tail_.empty()) return true;
  const int fd = file_->fd();
  std::string now(tail_.size(), '\0');
  size_t got = 0;
  bool ok = util::SeekFd(fd, position_ - static_cast<int64_t>(tail_.size()));
  while (ok && got < now.size()) {
    const util::FdRead r =
        util::ReadSomeFd(fd, {reinterpret_cast<uint8_t*>(now.data()) + got, now.size() - got});
    if (r.n == 0 && (r.end || !r.error.empty())) break;
    got += r.n;
  }
  ok = util::SeekFd(fd, position_) && ok;
  // A file that cannot be looked into is taken as it is.
  return !ok || got < now.size() || now == tail_;
}

void GrowingFileSource::say(const std::string& line) {
  if (notice_) notice_("rtcmscope: " + line);
}

}  // namespace input
