// A scheduler of task records posted under a group key. Records of one group run
// one at a time, in posting order; different groups run at once on a shared,
// self-sizing set of polling workers. Each group has its own bounded queue, made
// on the first post for its key and removed after it has been idle too long.
//
// How the pieces fit:
// - Posters (any thread) call PostTask/PostTaskWait: the group's queue
//   (multi_group_task_channel) is looked up or made, the record pushed onto it.
//   A full queue refuses, or with PostTaskWait the poster waits on room_cv_.
// - Polling workers (doWorker, WorkTypePolling) walk the snapshot, claim a group
//   (tryBeginWork), run its records and give the claim back (endWork). Idle ones
//   sleep on idle_cv_ (one of them, the poller, wakes every kPollInterval) and
//   now and then remove long-idle queues (cleanup).
// - The patrol task (GlobalPatrolTask) takes growth requests from posts into a
//   busy scheduler: it wakes a sleeping worker or starts a new one.
// - In WorkTypeSpawn and WorkTypePool one dispatcher task does the claiming
//   instead, and launches each group run on a new task or on the TaskPool.
// Ownership: a queue is held by channelMap and by the snapshot_ copy that workers
// walk without a lock, and by whoever runs it; a removed queue lives on until
// the last of them lets go. Records are shared_ptrs, held by the queue until run.
// Locks: map_mu_ guards channelMap and snapshot_ (and the idle clean-up marks
// and removes a queue under it, so a lookup never sees a queue half removed);
// pool_mu_ the spare queues; idle_mu_ the sleepers' bookkeeping; room_mu_
// pairs with room_cv_ for posters that wait for room; pool_ptr_mu_ the TaskPool
// pointer. A queue itself and the counters are atomics plus the queue's own
// locked list.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "task/group_queue.h"
#include "task/monitor_speed.h"
#include "task/multi_group_rec.h"
#include "task/wait_group.h"
#include "util/mutex.h"
#include "util/status.h"
#include "util/thread_annotations.h"

namespace task {

class TaskPool;

class MultiGroupTask : public std::enable_shared_from_this<MultiGroupTask> {
 public:
  using FatalCallBack =
      std::function<void(MultiGroupTask& owner, MultiGroupTaskRec& rec, const std::string& err)>;

  // Use NewMultiGroupTask: workers and patrol commands share ownership.
  MultiGroupTask();
  MultiGroupTask(const MultiGroupTask&) = delete;
  MultiGroupTask& operator=(const MultiGroupTask&) = delete;

  // Settings; use them before Start.
  void ConfigMaxWork(int32_t n) { config_max_work_num = n; }
  void ConfigMinWork(int32_t n) { config_min_work_num = n; }
  void ConfigChannelMaxQueueSize(int32_t n) { channel_max_queue_size = n; }
  void ConfigGrowWorkIfTaskNum(int32_t n) { config_grow_work_if_task_num = n; }
  void ConfigFreeChannelTimeout(double secs) { free_channel_timeout_secs = secs; }
  // `n` becomes work_max_cnt of the group's queue when it is made (negative: 1).
  void ConfigChannelMaxWorkNum(const std::string& groupID, int32_t n);
  void SetFixedWorker(bool fixed) { FixedWorker = fixed ? 1 : 0; }
  void SetOnFatalCallBack(FatalCallBack cb) { OnFatalCallBack = std::move(cb); }
  // Execution mode: polling workers, a new task per group run, or group runs on
  // a worker pool. Set before Start.
  static constexpr uint8_t WorkTypePolling = 0;
  static constexpr uint8_t WorkTypeSpawn = 1;
  static constexpr uint8_t WorkTypePool = 2;
  void ConfigWorkType(uint8_t t) { WorkType = t; }
  // The pool of WorkTypePool once its dispatcher has made it, else nullptr.
  std::shared_ptr<TaskPool> GetTaskPool() const EXCLUDES(pool_ptr_mu_) {
    util::MutexLock lk(pool_ptr_mu_);
    return taskPool;
  }

  // Starts the patrol task and the minimum number of polling workers.
  void Start();
  // Refuses further posts, lets the workers run every record still waiting (with
  // the stop error set) and returns once they have all left.
  void Stop();

  // Ok when queued; else Stopped, Full or MarkedForRemoval, with the text for
  // the poster. Fills the record's groupID (and CallStack in diagnostic mode).
  [[gnu::noinline]] util::Status PostTask(const std::string& groupID,
                                          const MultiGroupTaskRecPtr& rec);
  // As PostTask, but waits while the group's queue is full or being removed:
  // only a stopped scheduler refuses.
  [[gnu::noinline]] util::Status PostTaskWait(const std::string& groupID,
                                              const MultiGroupTaskRecPtr& rec);

  // A new record with `cb` and `args`, posted with PostTask.
  template <class... A>
  util::Status PostTaskArgs(const std::string& groupID, MultiGroupTaskCb cb, A&&... args) {
    return PostTask(groupID, MakeRec(std::move(cb), std::forward<A>(args)...));
  }
  template <class... A>
  static MultiGroupTaskRecPtr MakeRec(MultiGroupTaskCb cb, A&&... args) {
    auto rec = std::make_shared<MultiGroupTaskRec>();
    rec->Cb = std::move(cb);
    if constexpr (sizeof...(A) > 0) {
      rec->Args.reserve(sizeof...(A));
      (rec->Args.emplace_back(std::forward<A>(args)), ...);
    }
    return rec;
  }

  int32_t WorkerNum() const { return worker_num.load(); }
  int32_t TaskCnt() const { return taskcnt.load(); }
  int32_t PopCnt() const { return popcnt.load(); }
  int32_t PushFailCnt() const { return pushfailcnt.load(); }
  int32_t ChannelSize() const { return channel_size.load(); }
  int64_t PushCount() const { return Monitor_push.CurrN.load(); }
  // Growth requests handed to the patrol task so far.
  int64_t GrowRequests() const { return grow_requests_.load(); }
  bool IsTerminated() const { return isTerminated.load() == 1; }
  // The live queue of a group, or nullptr.
  ChannelPtr FindChannel(const std::string& groupID) const EXCLUDES(map_mu_);

  // Polling interval of idle workers.
  static constexpr std::chrono::milliseconds kPollInterval{100};

 private:
  friend std::shared_ptr<MultiGroupTask> NewMultiGroupTask();

  [[gnu::noinline]] util::Status innerPost(const std::string& groupID,
                                           const MultiGroupTaskRecPtr& rec);
  ChannelPtr getOrMakeChannel(const std::string& groupID) EXCLUDES(pool_mu_, map_mu_);
  ChannelPtr onNewChannel();
  void releaseChannel(ChannelPtr ch) EXCLUDES(pool_mu_);
  void askGrowth(const ChannelPtr& ch);
  // Hands a wake token to a sleeping worker; false when none sleeps untokened.
  bool wakeSleeper() EXCLUDES(idle_mu_);
  // Returns once `ch` has room or the scheduler stopped.
  void waitForRoom(const multi_group_task_channel& ch) EXCLUDES(room_mu_);
  // Wakes the posters waiting for room; cheap when none waits.
  void signalRoom() EXCLUDES(room_mu_);
  void checkGrowWork(bool evenIfStopped = false);
  void doWorker();
  bool leaveIdle();
  ChannelPtr PickChannel(size_t& start);
  void doChannelWork(multi_group_task_channel& ch);
  void doIdle();
  void cleanup(double timeoutSecs) EXCLUDES(map_mu_);
  void doFatalCb(multi_group_task_channel& ch, const std::string& err);
  bool sleepPoll(bool& poller) EXCLUDES(idle_mu_);
  bool idleWakeReason() const REQUIRES(idle_mu_);
  void releasePoller() EXCLUDES(idle_mu_);
  void wakeForNewGroup() EXCLUDES(idle_mu_);
  void rebuildSnapshotLocked() REQUIRES(map_mu_);
  std::shared_ptr<const std::vector<ChannelPtr>> snapshot() const EXCLUDES(map_mu_);
  // Dispatcher of WorkTypeSpawn and WorkTypePool.
  void checkStart();
  void dispatch();
  bool dispatchPass();
  bool launch(const ChannelPtr& ch);
  void groupRun(const ChannelPtr& ch, uint64_t taskId);

  std::atomic<int32_t> isTerminated{0};
  std::atomic<int32_t> worker_num{0};
  std::atomic<int32_t> taskcnt{0};
  std::atomic<int32_t> popcnt{0};
  std::atomic<int32_t> pushfailcnt{0};
  std::atomic<int32_t> free_channel_flag{0};
  std::atomic<int32_t> channel_size{0};
  uint8_t FixedWorker = 0;
  uint8_t WorkType = WorkTypePolling;
  std::atomic<int32_t> started{0};        // a dispatcher was ever started
  std::atomic<bool> dispatching_{false};  // a dispatcher runs now
  mutable util::Mutex pool_ptr_mu_;
  std::shared_ptr<TaskPool> taskPool GUARDED_BY(pool_ptr_mu_);
  MonitorSpeedNTimeRec Monitor_push;
  int32_t config_grow_work_if_task_num = 5;
  int32_t config_max_work_num = 128;
  int32_t config_min_work_num = 10;
  std::unordered_map<std::string, int32_t> config_channel_max_work_num;  // set before Start
  WaitGroup closeWg;
  int32_t channel_max_queue_size = 4096;
  double free_channel_timeout_secs = 60.0;
  std::atomic<int64_t> last_free_channel_t{0};  // Unix ns, 0 for never
  FatalCallBack OnFatalCallBack;

  // channelMap, with a copy of its values that the workers walk without the
  // lock. Shared: readers take it on every pass.
  mutable util::SharedMutex map_mu_;
  std::unordered_map<std::string, ChannelPtr> channelMap GUARDED_BY(map_mu_);
  std::shared_ptr<const std::vector<ChannelPtr>> snapshot_ GUARDED_BY(map_mu_);

  // channelPool: spare queues.
  util::Mutex pool_mu_;
  std::vector<ChannelPtr> channelPool GUARDED_BY(pool_mu_);

  // Posts between their stop check and their push, so that no worker leaves a
  // stopped scheduler while a record is still on its way in.
  std::atomic<int32_t> posting_{0};
  std::atomic<int64_t> grow_requests_{0};
  std::atomic<uint32_t> next_start_{0};

  // Idle workers sleep here; a wake token or Stop ends a sleep early. While
  // groups exist one idle worker, the poller, wakes every kPollInterval: it finds
  // records posted into an idle group and runs the idle clean-up. The others
  // (and all of them while no group exists) sleep until woken, so an idle
  // scheduler costs no CPU.
  util::Mutex idle_mu_;
  util::CondVar idle_cv_;
  int32_t sleepers_ GUARDED_BY(idle_mu_) = 0;
  int32_t wake_tokens_ GUARDED_BY(idle_mu_) = 0;
  bool poller_taken_ GUARDED_BY(idle_mu_) = false;

  // Posters waiting for room in a full group queue. A poster counts itself in
  // room_waiters_ before it looks at the queue under room_mu_, a worker takes a
  // record before it reads the count: so either the poster sees the room or
  // the worker sees the poster and signals under the lock.
  util::Mutex room_mu_;
  util::CondVar room_cv_;
  std::atomic<int32_t> room_waiters_{0};
};

std::shared_ptr<MultiGroupTask> NewMultiGroupTask();

}  // namespace task
