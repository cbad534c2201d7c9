// A locked list that keeps only its newest entries. Each entry is the whole list
// of values given to one Push; callbacks receive them as their argument list and
// always run with no lock held, so they may call back into the list.
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

#include "task/dlinklist.h"
#include "util/mutex.h"

namespace task {

template <class... V>
class SyncCycleList {
 public:
  using Entry = std::tuple<V...>;
  using RemoveEvent = std::function<void(const V&...)>;

  SyncCycleList() = default;
  SyncCycleList(const SyncCycleList&) = delete;
  SyncCycleList& operator=(const SyncCycleList&) = delete;

  // 0 or less keeps every entry. Set before the list is shared.
  void ConfigMaxSize(int32_t n) { max_size = n; }
  // Called with each entry that trimming or RemoveFirst takes out. Set before the
  // list is shared.
  void SetOnRemoveEvent(RemoveEvent cb) { OnRemoveEvent = std::move(cb); }

  void Push(V... values) {
    DLinkNode<Entry>* node = NewDlinknodeFromPool(Entry(std::move(values)...));
    {
      util::WriterMutexLock lk(lock);
      dlist.Append(node);
    }
    checkTrim();
  }

  // (true, oldest entry) or (false, empty entry).
  std::pair<bool, Entry> RemoveFirst() {
    DLinkNode<Entry>* node;
    {
      util::WriterMutexLock lk(lock);
      node = dlist.RemoveFirst();
    }
    if (node == nullptr) return {false, Entry{}};
    Entry entry = std::move(node->Value);
    node->release2Pool();
    if (OnRemoveEvent) std::apply(OnRemoveEvent, entry);
    return {true, std::move(entry)};
  }

  // Calls `callback` with each entry of a snapshot, oldest first, until it returns
  // false. Returns the number of calls made, the one that returned false included.
  template <class F>
  int Range(F&& callback) {
    std::vector<Entry> snapshot;
    {
      util::ReaderMutexLock lk(lock);
      snapshot = dlist.List();
    }
    int calls = 0;
    for (const Entry& e : snapshot) {
      ++calls;
      if (!std::apply(callback, e)) break;
    }
    return calls;
  }

  int32_t Count() const {
    util::ReaderMutexLock lk(lock);
    return dlist.Count();
  }

 private:
  void checkTrim() {
    if (max_size <= 0) return;
    while (Count() > max_size) {
      if (!RemoveFirst().first) break;
    }
  }

  mutable util::SharedMutex lock;
  DLinklist<Entry> dlist GUARDED_BY(lock);
  int32_t max_size = 1024;
  RemoveEvent OnRemoveEvent;
};

}  // namespace task
