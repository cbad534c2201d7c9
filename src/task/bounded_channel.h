// A bounded FIFO between threads that blocks instead of polling: a full channel
// makes Push wait (or TryPush refuse), an empty one makes Pop wait, and Close
// wakes everyone. One lock, never held while a caller's code runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "util/mutex.h"

namespace task {

template <class T>
class BoundedChannel {
 public:
  // `capacity` 0 or less: unbounded.
  explicit BoundedChannel(int64_t capacity) : cap_(capacity) {}
  BoundedChannel(const BoundedChannel&) = delete;
  BoundedChannel& operator=(const BoundedChannel&) = delete;

  // Waits for room; false (and `v` dropped) once closed, or when full after
  // ConsumerGone.
  bool Push(T v) EXCLUDES(mu_) {
    {
      util::MutexLock lk(mu_);
      while (!closed_ && !consumer_gone_ && full()) not_full_.Wait(mu_);
      if (!appendLocked(std::move(v), true)) return false;
    }
    not_empty_.Signal();
    return true;
  }

  // False when full or closed.
  bool TryPush(T v) EXCLUDES(mu_) {
    {
      util::MutexLock lk(mu_);
      if (!appendLocked(std::move(v), true)) return false;
    }
    not_empty_.Signal();
    return true;
  }

  // Ignores the capacity (for the consumer posting to itself, which must not
  // wait for room only it can make); false once closed.
  bool PushOverLimit(T v) EXCLUDES(mu_) {
    {
      util::MutexLock lk(mu_);
      if (!appendLocked(std::move(v), false)) return false;
    }
    not_empty_.Signal();
    return true;
  }

  // Waits for a value; nullopt once the channel is closed and drained.
  std::optional<T> Pop() EXCLUDES(mu_) {
    std::optional<T> v;
    {
      util::MutexLock lk(mu_);
      while (!closed_ && q_.empty()) not_empty_.Wait(mu_);
      v = takeOneLocked();
    }
    if (v) not_full_.Signal();
    return v;
  }

  // Waits at most `d`; nullopt when nothing came (or closed and drained).
  template <class Rep, class Period>
  std::optional<T> PopFor(std::chrono::duration<Rep, Period> d) EXCLUDES(mu_) {
    const auto deadline = std::chrono::steady_clock::now() + d;
    std::optional<T> v;
    {
      util::MutexLock lk(mu_);
      while (!closed_ && q_.empty()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) break;
        not_empty_.WaitFor(mu_, left);
      }
      v = takeOneLocked();
    }
    if (v) not_full_.Signal();
    return v;
  }

  // The oldest value without waiting, or nullopt.
  std::optional<T> TryPop() EXCLUDES(mu_) {
    std::optional<T> v;
    {
      util::MutexLock lk(mu_);
      v = takeOneLocked();
    }
    if (v) not_full_.Signal();
    return v;
  }

  // Waits for at least one value, then moves up to `max` of the oldest to the end
  // of `out` under one lock. Returns how many; 0 once closed and drained.
  size_t PopBatch(std::vector<T>& out, size_t max) EXCLUDES(mu_) {
    size_t n;
    {
      util::MutexLock lk(mu_);
      while (!closed_ && q_.empty()) not_empty_.Wait(mu_);
      n = takeLocked(out, max);
    }
    if (n > 0) not_full_.SignalAll();
    return n;
  }

  // As PopBatch, but without waiting: 0 when the channel is empty.
  size_t TryPopBatch(std::vector<T>& out, size_t max) EXCLUDES(mu_) {
    size_t n;
    {
      util::MutexLock lk(mu_);
      n = takeLocked(out, max);
    }
    if (n > 0) not_full_.SignalAll();
    return n;
  }

  // Refuses further pushes and wakes every waiter; queued values can still be popped.
  void Close() EXCLUDES(mu_) {
    {
      util::MutexLock lk(mu_);
      closed_ = true;
    }
    not_empty_.SignalAll();
    not_full_.SignalAll();
  }

  // For a consumer that stops for good without closing the channel: from now on
  // Push does not wait for room that nobody will make but refuses as TryPush
  // does. Values that fit are still taken (and counted by Size).
  void ConsumerGone() EXCLUDES(mu_) {
    {
      util::MutexLock lk(mu_);
      consumer_gone_ = true;
    }
    not_full_.SignalAll();
  }

  int64_t Size() const EXCLUDES(mu_) {
    util::MutexLock lk(mu_);
    return static_cast<int64_t>(q_.size());
  }

 private:
  bool full() const REQUIRES(mu_) { return cap_ > 0 && static_cast<int64_t>(q_.size()) >= cap_; }

  bool appendLocked(T&& v, bool held_to_capacity) REQUIRES(mu_) {
    if (closed_ || (held_to_capacity && full())) return false;
    q_.push_back(std::move(v));
    return true;
  }

  std::optional<T> takeOneLocked() REQUIRES(mu_) {
    if (q_.empty()) return std::nullopt;
    std::optional<T> v(std::move(q_.front()));
    q_.pop_front();
    return v;
  }

  size_t takeLocked(std::vector<T>& out, size_t max) REQUIRES(mu_) {
    size_t n = 0;
    while (n < max && !q_.empty()) {
      out.push_back(std::move(q_.front()));
      q_.pop_front();
      ++n;
    }
    return n;
  }

  const int64_t cap_;
  mutable util::Mutex mu_;
  util::CondVar not_empty_;
  util::CondVar not_full_;
  std::deque<T> q_ GUARDED_BY(mu_);
  bool closed_ GUARDED_BY(mu_) = false;
  bool consumer_gone_ GUARDED_BY(mu_) = false;
};

}  // namespace task
