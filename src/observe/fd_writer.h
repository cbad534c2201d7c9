// Writes buffers of whole lines to a descriptor on a thread of its own, so that
// making the next lines overlaps writing the last ones. One buffer is written
// while the caller fills another; a failed write is an output failure (see
// logging/output_failures.h) that counts the lines it lost.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "util/mutex.h"

namespace observe {

class BackgroundFdWriter {
 public:
  // `fd` stays open; `output` names it in failure notices, `what` names the
  // lines ("JSON lines").
  BackgroundFdWriter(int fd, std::string output, std::string what);
  BackgroundFdWriter(const BackgroundFdWriter&) = delete;
  BackgroundFdWriter& operator=(const BackgroundFdWriter&) = delete;
  ~BackgroundFdWriter();

  // Hands over the first `size` bytes of `buf`, holding `lines` whole lines,
  // and gives back in `buf` a buffer already written (its bytes are garbage).
  // Waits while the previous buffer is still being written.
  void Submit(std::vector<char>& buf, size_t size, uint64_t lines) EXCLUDES(mu_);
  // Waits until everything handed over is written; then the thread ends.
  void Finish() EXCLUDES(mu_);
  // Lines lost to failed writes so far (final after Finish).
  uint64_t LostLines() EXCLUDES(mu_);

 private:
  void run() EXCLUDES(mu_);

  const int fd_;
  const std::string output_;
  const std::string what_;
  util::Mutex mu_;
  util::CondVar cv_;
  // The bytes are the thread's while busy_; the vector itself changes hands
  // under mu_ only.
  std::vector<char> buf_ GUARDED_BY(mu_);
  size_t size_ GUARDED_BY(mu_) = 0;
  uint64_t lines_ GUARDED_BY(mu_) = 0;
  bool busy_ GUARDED_BY(mu_) = false;
  bool stop_ GUARDED_BY(mu_) = false;
  uint64_t lost_ GUARDED_BY(mu_) = 0;
  std::thread thread_;
};

}  // namespace observe
