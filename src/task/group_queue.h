// The queue of one group of the group scheduler (multi_group_task.h): its
// records in posting order, the claims of the workers that run it, and the
// state of its removal once idle. Lock-free but for the record list's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "task/multi_group_rec.h"
#include "task/sync_cycle_list.h"
#include "task/sync_queue.h"
#include "util/status.h"

namespace task {

// One event of a group's diagnostic trace; its text is made when read.
struct ChannelTraceEvent {
  enum Kind : uint8_t { Begin, BeginFail, End } kind = Begin;
  uint64_t task_id = 0;
  int32_t a = 0, b = 0, c = 0;
  std::string Text() const;
};

// The queue of one group, shared by the scheduler's map and snapshot and by
// whoever runs it. Its counters are atomics: posters, workers and the idle
// clean-up use it without a lock.
class multi_group_task_channel {
 public:
  explicit multi_group_task_channel(int32_t maxQueueSize, bool trace);

  // Ok when queued; else Full or MarkedForRemoval with the text for the poster.
  util::Status Push(const MultiGroupTaskRecPtr& rec);
  // The oldest record, or nullptr.
  MultiGroupTaskRecPtr Pop();
  // Claims the group for one more worker; true iff claimed.
  bool tryBeginWork();
  // Gives a claim back. Always true.
  bool endWork();
  // True iff records wait and the group may take one more worker.
  bool needWorker() const;
  // Marks the queue for removal when it has been idle more than `timeoutSecs`.
  bool tryMarkCleanup(double timeoutSecs);
  // The trace, each event's text followed by "\r\n", oldest first.
  std::string TraceText();
  // Status text: {"id":..,"current-work-n":..,"max-allow-work-n":..,"remain":..,"push-err-n":..},
  // the id cut to 32 characters and left out when empty.
  std::string String() const;
  // Puts a spare back into its first state.
  void reset(int32_t maxQueueSize, bool trace);

  // Set before the queue is shared.
  void SetID(std::string groupID) { id = std::move(groupID); }
  // Workers allowed at once; 0 is no limit.
  void SetMaxWorkers(int32_t n) { work_max_cnt.store(n); }

  const std::string& ID() const { return id; }
  // True iff a post now would be refused for want of room (the queue is not
  // being removed).
  bool Full() const { return queue_size.load() >= max_queue_size && state.load() == 0; }
  bool MarkedForRemoval() const { return state.load() != 0; }
  int32_t QueueSize() const { return queue_size.load(); }
  int32_t MaxQueueSize() const { return max_queue_size; }
  int32_t WorkerCount() const { return task_current_work_cnt.load(); }
  int32_t MaxWorkers() const { return work_max_cnt.load(); }
  uint32_t PushCount() const { return push_cnt.load(); }
  int32_t PushErrors() const { return push_err_n.load(); }

  // Who runs the group now, for the diagnostics.
  void NoteRunStart(uint64_t taskId);
  // One growth request per group at a time: true iff this call made it pending.
  bool TryMarkGrowthPending();
  void ClearGrowthPending() { grow_pending.store(0); }

 private:
  std::atomic<int32_t> state{0};  // 1: marked for removal
  std::atomic<int32_t> task_current_work_cnt{0};
  std::atomic<int32_t> work_max_cnt{1};
  std::atomic<uint32_t> push_cnt{0};
  std::atomic<int32_t> queue_size{0};
  int32_t max_queue_size = 0;
  std::atomic<int32_t> push_err_n{0};
  std::string id;
  SyncQueue<MultiGroupTaskRecPtr> dataQueue;
  // Diagnostic times as Unix nanoseconds, 0 for never; record references as
  // addresses only (never followed).
  std::atomic<int64_t> last_activity{0};
  std::atomic<int64_t> last_push_T{0};
  std::atomic<int64_t> last_pop_T{0};
  std::atomic<int64_t> last_exec_start_T{0};
  std::atomic<uint64_t> last_task_id{0};
  std::atomic<const void*> last_push_task{nullptr};
  std::atomic<const void*> last_push_fail_task{nullptr};
  std::unique_ptr<SyncCycleList<ChannelTraceEvent>> entryInfo;
  // A growth request for this group waits on the patrol task.
  std::atomic<int32_t> grow_pending{0};
};
using ChannelPtr = std::shared_ptr<multi_group_task_channel>;

}  // namespace task
