// A completion counter: Wait returns once every Add has been matched by a Done.
#pragma once

#include "util/mutex.h"

namespace task {

class WaitGroup {
 public:
  void Add(int n = 1) EXCLUDES(mu_) {
    util::MutexLock lk(mu_);
    count_ += n;
  }
  void Done() EXCLUDES(mu_) {
    util::MutexLock lk(mu_);
    if (--count_ <= 0) cv_.SignalAll();
  }
  void Wait() EXCLUDES(mu_) {
    util::MutexLock lk(mu_);
    while (count_ > 0) cv_.Wait(mu_);
  }

 private:
  util::Mutex mu_;
  util::CondVar cv_;
  int count_ GUARDED_BY(mu_) = 0;
};

}  // namespace task
