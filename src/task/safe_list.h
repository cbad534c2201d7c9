// An append-only locked list. ForEach works on a copy, so its callback may Add.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "util/mutex.h"

namespace task {

template <class T>
class SafeList {
 public:
  SafeList() { list.reserve(1024); }
  SafeList(const SafeList&) = delete;
  SafeList& operator=(const SafeList&) = delete;

  void Add(T value) {
    util::WriterMutexLock lk(lock);
    list.push_back(std::move(value));
    size_.store(list.size(), std::memory_order_release);
  }

  // Calls `callback` with each value in insertion order; values added meanwhile
  // are not visited.
  void ForEach(const std::function<void(const T&)>& callback) const {
    for (const T& v : Snapshot()) callback(v);
  }

  std::vector<T> Snapshot() const {
    util::ReaderMutexLock lk(lock);
    return list;
  }

  // Lock-free, so a reader can cheaply notice that values were added.
  size_t Count() const { return size_.load(std::memory_order_acquire); }

 private:
  mutable util::SharedMutex lock;
  std::vector<T> list GUARDED_BY(lock);
  std::atomic<size_t> size_{0};
};

}  // namespace task
