// A locked FIFO queue on a DLinklist. It never blocks or signals: an empty queue
// answers at once, and a consumer that wants to wait polls with its own sleep.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "task/dlinklist.h"
#include "util/mutex.h"

namespace task {

template <class T>
class SyncQueue {
 public:
  SyncQueue() = default;
  SyncQueue(const SyncQueue&) = delete;
  SyncQueue& operator=(const SyncQueue&) = delete;

  void Push(T value) {
    // The node comes from the pool before the queue lock: never two locks at once.
    DLinkNode<T>* node = NewDlinknodeFromPool(std::move(value));
    util::MutexLock lk(lock);
    dlist.Append(node);
    count_.store(dlist.Count(), std::memory_order_seq_cst);
  }

  // (true, value) for the oldest value, (false, T{}) when the queue is empty. A
  // value pushed empty comes back as (true, empty value).
  std::pair<bool, T> Pop() {
    DLinkNode<T>* node;
    {
      util::MutexLock lk(lock);
      node = dlist.RemoveFirst();
      if (node == nullptr) return {false, T{}};
      count_.store(dlist.Count(), std::memory_order_seq_cst);
    }
    T value = std::move(node->Value);
    node->release2Pool();
    return {true, std::move(value)};
  }

  // Moves up to `max` of the oldest values to the end of `out`, in order, under
  // one lock. Returns how many were moved.
  size_t PopBatch(std::vector<T>& out, size_t max) {
    DLinkNode<T>* nodes[kMaxBatch];
    if (max > kMaxBatch) max = kMaxBatch;
    size_t n = 0;
    {
      util::MutexLock lk(lock);
      while (n < max) {
        DLinkNode<T>* node = dlist.RemoveFirst();
        if (node == nullptr) break;
        nodes[n++] = node;
      }
      if (n > 0) count_.store(dlist.Count(), std::memory_order_seq_cst);
    }
    for (size_t i = 0; i < n; ++i) {
      out.push_back(std::move(nodes[i]->Value));
      nodes[i]->release2Pool();
    }
    return n;
  }
  static constexpr size_t kMaxBatch = 256;

  // Number of queued values. A snapshot kept beside the list, so producers that
  // check a limit do not contend with the consumer for the lock.
  int32_t Count() const { return count_.load(std::memory_order_seq_cst); }

  // Drops every queued value; their nodes go back to the pool.
  void Reset() {
    DLinklist<T> taken;
    {
      util::MutexLock lk(lock);
      while (DLinkNode<T>* n = dlist.RemoveFirst()) taken.Append(n);
      count_.store(0, std::memory_order_seq_cst);
    }
    // `taken` returns its nodes to the pool as it goes out of scope, outside the lock.
  }

 private:
  util::Mutex lock;
  DLinklist<T> dlist GUARDED_BY(lock);
  std::atomic<int32_t> count_{0};
};

}  // namespace task
