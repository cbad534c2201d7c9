// A doubly linked list with fixed end nodes, and the process-wide pool its data
// nodes come from. The list has no lock of its own: its users lock around it.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "util/free_list.h"

namespace task {

template <class T>
class DLinklist;

constexpr uint8_t kTagData = 0;
constexpr uint8_t kTagFixedHead = 255;
constexpr uint8_t kTagFixedTail = 254;

constexpr int32_t kNodeInUse = 1;
constexpr int32_t kNodePooled = 2;

template <class T>
struct DLinkNode {
  uint8_t tag = kTagData;
  DLinklist<T>* owner = nullptr;
  DLinkNode* pre = nullptr;
  DLinkNode* next = nullptr;
  T Value{};
  std::atomic<int32_t> poolflag{kNodePooled};

  // Gives a data node back to the pool. True iff this call returned it: a node
  // already pooled (or a fixed node) is left alone, so a double return is harmless.
  bool release2Pool();
};

// One pool per value type, shared by every list of that type. Never destroyed:
// background tasks may push and pop until the process ends.
template <class T>
class DLinkNodePool {
 public:
  static DLinkNodePool& Instance() {
    static DLinkNodePool* const pool = new DLinkNodePool();
    return *pool;
  }

  // A node in use holding `value`.
  DLinkNode<T>* Get(T value) {
    DLinkNode<T>* node = util::FreeList<DLinkNode<T>>::Instance().Take();
    if (node == nullptr) node = new DLinkNode<T>();
    node->Value = std::move(value);
    node->poolflag.store(kNodeInUse, std::memory_order_relaxed);
    return node;
  }

  // Number of idle nodes (shared, and cached by the calling thread).
  size_t FreeCount() { return util::FreeList<DLinkNode<T>>::Instance().IdleCount(); }

 private:
  friend struct DLinkNode<T>;
  DLinkNodePool() = default;

  void Put(DLinkNode<T>* node) { util::FreeList<DLinkNode<T>>::Instance().Give(node); }
};

template <class T>
DLinkNode<T>* NewDlinknodeFromPool(T value) {
  return DLinkNodePool<T>::Instance().Get(std::move(value));
}

template <class T>
bool DLinkNode<T>::release2Pool() {
  if (tag != kTagData) return false;
  int32_t expected = kNodeInUse;
  if (!poolflag.compare_exchange_strong(expected, kNodePooled, std::memory_order_acq_rel)) {
    return false;
  }
  Value = T{};
  owner = nullptr;
  pre = nullptr;
  next = nullptr;
  DLinkNodePool<T>::Instance().Put(this);
  return true;
}

template <class T>
class DLinklist {
 public:
  DLinklist() {
    fixedHead.tag = kTagFixedHead;
    fixedTail.tag = kTagFixedTail;
    fixedHead.poolflag.store(kNodeInUse, std::memory_order_relaxed);
    fixedTail.poolflag.store(kNodeInUse, std::memory_order_relaxed);
    fixedHead.owner = this;
    fixedTail.owner = this;
    fixedHead.next = &fixedTail;
    fixedTail.pre = &fixedHead;
    head = &fixedHead;
    tail = &fixedTail;
    cursor = head;
  }
  // Data nodes still linked go back to the pool.
  ~DLinklist() {
    while (DLinkNode<T>* n = RemoveFirst()) n->release2Pool();
  }
  DLinklist(const DLinklist&) = delete;
  DLinklist& operator=(const DLinklist&) = delete;

  // Links `node` just before the fixed tail.
  void Append(DLinkNode<T>* node) {
    node->owner = this;
    node->pre = tail->pre;
    node->next = tail;
    tail->pre->next = node;
    tail->pre = node;
    ++cnt;
  }

  // The first data node, unlinked, or nullptr when the list is empty.
  DLinkNode<T>* RemoveFirst() {
    if (cnt == 0) return nullptr;
    DLinkNode<T>* n = head->next;
    Remove(n);
    return n;
  }

  // True iff `node` was a linked data node of this list and is now unlinked.
  bool Remove(DLinkNode<T>* node) {
    if (cnt == 0 || node == nullptr || node->next == nullptr || node->pre == nullptr ||
        node->owner != this || node->tag != kTagData) {
      return false;
    }
    if (cursor == node) cursor = node->next;
    node->pre->next = node->next;
    node->next->pre = node->pre;
    node->pre = nullptr;
    node->next = nullptr;
    --cnt;
    return true;
  }

  int32_t Count() const { return cnt; }

  // Copies of the values, front to back.
  std::vector<T> List() const {
    std::vector<T> out;
    out.reserve(static_cast<size_t>(cnt));
    for (const DLinkNode<T>* n = head->next; n != tail; n = n->next) out.push_back(n->Value);
    return out;
  }

  // Puts the cursor on the last data node and returns it; on an empty list puts
  // it on the fixed tail and returns nullptr.
  DLinkNode<T>* SeekLast() {
    if (cnt == 0) {
      cursor = tail;
      return nullptr;
    }
    cursor = tail->pre;
    return cursor;
  }

  DLinkNode<T>* Cursor() const { return cursor; }
  DLinkNode<T>* Head() const { return head; }
  DLinkNode<T>* Tail() const { return tail; }

 private:
  DLinkNode<T> fixedHead;
  DLinkNode<T> fixedTail;
  DLinkNode<T>* head = nullptr;
  DLinkNode<T>* tail = nullptr;
  DLinkNode<T>* cursor = nullptr;
  int32_t cnt = 0;
};

}  // namespace task
