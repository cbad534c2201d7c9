// A process-wide free list of objects with a small cache per thread, so that a
// producer taking objects and a consumer giving them back on another thread
// meet at the shared lock only once per batch, not once per object.
#pragma once

#include <cstddef>
#include <vector>

#include "util/mutex.h"
#include "util/per_thread.h"

namespace util {

// One free list per (T, Tag). Objects given to it must come from `new T`; past
// `max_idle` idle objects the surplus is deleted. Never destroyed itself.
template <class T, class Tag = T>
class FreeList {
 public:
  static FreeList& Instance() {
    static FreeList* const list = new FreeList();
    return *list;
  }

  // An idle object, or nullptr when there is none.
  T* Take() {
    Local& l = local();
    if (l.items.empty()) {
      MutexLock lk(mu_);
      const size_t n = global_.size() < kBatch ? global_.size() : kBatch;
      l.items.insert(l.items.end(), global_.end() - static_cast<std::ptrdiff_t>(n), global_.end());
      global_.resize(global_.size() - n);
    }
    if (l.items.empty()) return nullptr;
    T* p = l.items.back();
    l.items.pop_back();
    return p;
  }

  void Give(T* p) {
    Local& l = local();
    l.items.push_back(p);
    if (l.items.size() >= kLocalMax) spill(l.items, kBatch);
  }

  // Idle objects: the shared ones and the calling thread's own.
  size_t IdleCount() {
    const size_t mine = local().items.size();
    MutexLock lk(mu_);
    return global_.size() + mine;
  }

  static constexpr size_t kLocalMax = 128;
  static constexpr size_t kBatch = 64;
  static constexpr size_t kMaxIdle = 1 << 16;

 private:
  struct Local {
    std::vector<T*> items;
    ~Local() {
      // The thread ends: its idle objects go back to everyone.
      if (!items.empty()) FreeList::Instance().spill(items, items.size());
    }
  };

  FreeList() = default;

  static Local& local() { return util::PerThread<Local, FreeList>(); }

  // Moves the last `n` of `items` to the shared list (deleting past the cap).
  void spill(std::vector<T*>& items, size_t n) {
    std::vector<T*> surplus;
    {
      MutexLock lk(mu_);
      for (size_t i = items.size() - n; i < items.size(); ++i) {
        if (global_.size() < kMaxIdle) {
          global_.push_back(items[i]);
        } else {
          surplus.push_back(items[i]);
        }
      }
    }
    items.resize(items.size() - n);
    for (T* p : surplus) delete p;
  }

  Mutex mu_;
  std::vector<T*> global_ GUARDED_BY(mu_);
};

}  // namespace util
