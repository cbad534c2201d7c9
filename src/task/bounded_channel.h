// A bounded FIFO between threads that blocks instead of polling: a full channel
// makes Push wait (or TryPush refuse), an empty one makes Pop wait, and Close
// wakes everyone. One lock, never held while a caller's code runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace task {

template <class T>
class BoundedChannel {
 public:
  // `capacity` 0 or less: unbounded.
  explicit BoundedChannel(int64_t capacity) : cap_(capacity) {}
  BoundedChannel(const BoundedChannel&) = delete;
  BoundedChannel& operator=(const BoundedChannel&) = delete;

  // Waits for room; false (and `v` dropped) once closed.
  bool Push(T v) {
    std::unique_lock<std::mutex> lk(mu_);
    not_full_.wait(lk, [&] { return closed_ || !full(); });
    return pushLocked(lk, std::move(v));
  }

  // False when full or closed.
  bool TryPush(T v) {
    std::unique_lock<std::mutex> lk(mu_);
    if (full()) return false;
    return pushLocked(lk, std::move(v));
  }

  // Ignores the capacity (for the consumer posting to itself, which must not
  // wait for room only it can make); false once closed.
  bool PushOverLimit(T v) {
    std::unique_lock<std::mutex> lk(mu_);
    return pushLocked(lk, std::move(v));
  }

  // Waits for a value; nullopt once the channel is closed and drained.
  std::optional<T> Pop() {
    std::unique_lock<std::mutex> lk(mu_);
    not_empty_.wait(lk, [&] { return closed_ || !q_.empty(); });
    return popLocked(lk);
  }

  // Waits at most `d`; nullopt when nothing came (or closed and drained).
  template <class Rep, class Period>
  std::optional<T> PopFor(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> lk(mu_);
    not_empty_.wait_for(lk, d, [&] { return closed_ || !q_.empty(); });
    return popLocked(lk);
  }

  // The oldest value without waiting, or nullopt.
  std::optional<T> TryPop() {
    std::unique_lock<std::mutex> lk(mu_);
    return popLocked(lk);
  }

  // Waits for at least one value, then moves up to `max` of the oldest to the end
  // of `out` under one lock. Returns how many; 0 once closed and drained.
  size_t PopBatch(std::vector<T>& out, size_t max) {
    std::unique_lock<std::mutex> lk(mu_);
    not_empty_.wait(lk, [&] { return closed_ || !q_.empty(); });
    size_t n = 0;
    while (n < max && !q_.empty()) {
      out.push_back(std::move(q_.front()));
      q_.pop_front();
      ++n;
    }
    lk.unlock();
    if (n > 0) not_full_.notify_all();
    return n;
  }

  // Refuses further pushes and wakes every waiter; queued values can still be popped.
  void Close() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      closed_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  int64_t Size() {
    std::lock_guard<std::mutex> lk(mu_);
    return static_cast<int64_t>(q_.size());
  }

 private:
  bool full() const { return cap_ > 0 && static_cast<int64_t>(q_.size()) >= cap_; }

  bool pushLocked(std::unique_lock<std::mutex>& lk, T&& v) {
    if (closed_) return false;
    q_.push_back(std::move(v));
    lk.unlock();
    not_empty_.notify_one();
    return true;
  }

  std::optional<T> popLocked(std::unique_lock<std::mutex>& lk) {
    if (q_.empty()) return std::nullopt;
    std::optional<T> v(std::move(q_.front()));
    q_.pop_front();
    lk.unlock();
    not_full_.notify_one();
    return v;
  }

  const int64_t cap_;
  std::mutex mu_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> q_;
  bool closed_ = false;
};

}  // namespace task
