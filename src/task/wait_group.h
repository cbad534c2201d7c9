// A completion counter: Wait returns once every Add has been matched by a Done.
#pragma once

#include <condition_variable>
#include <mutex>

namespace task {

class WaitGroup {
 public:
  void Add(int n = 1) {
    std::lock_guard<std::mutex> lk(mu_);
    count_ += n;
  }
  void Done() {
    std::lock_guard<std::mutex> lk(mu_);
    if (--count_ <= 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [this] { return count_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace task
