// Helpers for tests that hold background tasks at a known point.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "support/temp_path.h"

namespace testsupport {

// Polls `cond` until it holds; false when it still does not after `max`.
template <class F>
bool WaitFor(F cond, std::chrono::milliseconds max = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + max;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Tasks that call Enter() stop there until Open(); the test can wait until a
// number of them have arrived.
class Gate {
 public:
  void Enter() {
    std::unique_lock<std::mutex> lk(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lk, [this] { return open_; });
  }
  bool WaitEntered(int n = 1, std::chrono::milliseconds max = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, max, [&] { return entered_ >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> lk(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool open_ = false;
};

// Runs the scope in a new scratch directory as the working directory (fault
// dumps go to "log" under it) and removes it afterwards.
class InScratchDir {
 public:
  explicit InScratchDir(const std::string& prefix)
      : old_(std::filesystem::current_path()), dir_(MakeTempDir(prefix)) {
    std::filesystem::current_path(dir_);
  }
  ~InScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;

  const std::string& Dir() const { return dir_; }

 private:
  std::filesystem::path old_;
  std::string dir_;
};

}  // namespace testsupport
