// A bounded queue of work with counters that describe it in a status text.
// Only the queue and its status exist here; nothing in the tool runs workers on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "task/monitor_speed.h"
#include "task/sync_queue.h"

namespace task {

class QueueTask {
 public:
  using Item = std::function<void()>;

  explicit QueueTask(int64_t maxQueueSize) : max_queue_size(maxQueueSize) {}
  QueueTask(const QueueTask&) = delete;
  QueueTask& operator=(const QueueTask&) = delete;

  // Queues `item` unless max_queue_size items already wait (0 or less: no
  // limit); a refusal is counted in push_fail_cnt. True iff queued.
  bool Push(Item item);
  // (true, oldest item) or (false, empty) when nothing waits.
  std::pair<bool, Item> Pop();

  // {"max_size":..,"remain":..,"worknum":..} with "push_fail_cnt" after refusals
  // and "pop"/"push" rates when the monitors are set.
  std::string String() const;

  const int64_t max_queue_size;
  std::atomic<int32_t> worker_num{0};
  std::atomic<int32_t> push_fail_cnt{0};
  SyncQueue<Item> dataQueue;
  // Optional; set before the queue is shared.
  std::shared_ptr<MonitorSpeedNTimeRec> monitor_pop;
  std::shared_ptr<MonitorSpeedNTimeRec> monitor_push;

 private:
  std::atomic<int64_t> pending_{0};  // queued plus being queued
};

std::shared_ptr<QueueTask> NewQueueTask(int64_t maxQueueSize);

}  // namespace task
