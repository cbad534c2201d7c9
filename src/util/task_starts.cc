#include "util/task_starts.h"

#include "util/mutex.h"

namespace util {

namespace {

// Never destroyed: detached threads may end a start after static destruction began.
struct Starts {
  Mutex mu;
  CondVar done;
  int in_progress GUARDED_BY(mu) = 0;
};

Starts& starts() {
  static Starts* const s = new Starts();
  return *s;
}

}  // namespace

TaskStartHold::TaskStartHold() {
  Starts& s = starts();
  MutexLock lk(s.mu);
  ++s.in_progress;
}

TaskStartHold::~TaskStartHold() {
  Starts& s = starts();
  MutexLock lk(s.mu);
  if (--s.in_progress == 0) s.done.SignalAll();
}

bool WaitTaskStartsDone(std::chrono::milliseconds limit) {
  Starts& s = starts();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MutexLock lk(s.mu);
  while (s.in_progress > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    s.done.WaitFor(s.mu, deadline - now);
  }
  return true;
}

}  // namespace util
