#include "observe/fd_writer.h"

#include <string_view>

#include "logging/output_failures.h"
#include "util/platform.h"

namespace observe {

namespace {
// Writers of several streams may share a descriptor (-json - of a run of
// several inputs): one buffer of whole lines goes out before the next begins.
util::Mutex g_fdWriteMu;
}  // namespace

BackgroundFdWriter::BackgroundFdWriter(int fd, std::string output, std::string what)
    : fd_(fd), output_(std::move(output)), what_(std::move(what)), thread_([this] { run(); }) {}

BackgroundFdWriter::~BackgroundFdWriter() { Finish(); }

void BackgroundFdWriter::Submit(std::vector<char>& buf, size_t size, uint64_t lines) {
  util::MutexLock lk(mu_);
  while (busy_) cv_.Wait(mu_);
  buf_.swap(buf);
  size_ = size;
  lines_ = lines;
  busy_ = true;
  cv_.SignalAll();
}

void BackgroundFdWriter::Finish() {
  {
    util::MutexLock lk(mu_);
    while (busy_) cv_.Wait(mu_);
    stop_ = true;
    cv_.SignalAll();
  }
  if (thread_.joinable()) thread_.join();
}

uint64_t BackgroundFdWriter::LostLines() {
  util::MutexLock lk(mu_);
  return lost_;
}

void BackgroundFdWriter::run() {
  for (;;) {
    std::string_view data;
    uint64_t lines = 0;
    {
      util::MutexLock lk(mu_);
      while (!busy_ && !stop_) cv_.Wait(mu_);
      if (!busy_) return;
      data = std::string_view(buf_.data(), size_);
      lines = lines_;
    }
    // The buffer is this thread's until busy_ is cleared.
    size_t written = 0;
    util::Status wrote;
    {
      util::MutexLock out(g_fdWriteMu);
      wrote = util::WriteAllFdReport(fd_, data, written);
    }
    const std::string& reason = wrote.message();
    uint64_t lost = 0;
    if (!wrote.ok()) {
      uint64_t whole = 0;
      for (size_t i = 0; i < written; ++i) whole += data[i] == '\n' ? 1 : 0;
      lost = lines - whole;
      logging::NoteOutputFailure(
          output_, reason, lost,
          "rtcmscope: cannot write to " + output_ + ": " + reason + "; " + what_ + " are lost\n");
    }
    util::MutexLock lk(mu_);
    lost_ += lost;
    busy_ = false;
    cv_.SignalAll();
  }
}

}  // namespace observe
