// A pool of worker tasks fed by one bounded FIFO queue of work items. It keeps
// between WorkMin and WorkMax workers, adds one when a backlog builds up and
// lets surplus ones go when the queue runs dry. Items run concurrently: the pool
// gives no order between them.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "task/bounded_channel.h"
#include "task/wait_group.h"

namespace task {

class TaskPool;

class TaskWorker : public std::enable_shared_from_this<TaskWorker> {
 public:
  explicit TaskWorker(std::shared_ptr<TaskPool> owner) : Owner(std::move(owner)) {}

  // Starts a task that runs the worker loop and returns at once. The worker must
  // be owned by a shared_ptr; the task keeps it alive.
  void Run();

  // CurrentTaskID of the task that runs this worker; set once it is admitted.
  std::atomic<uint64_t> WorkerID{0};
  const std::shared_ptr<TaskPool> Owner;
};

using TaskArgs = std::vector<std::any>;
using RunableProc = std::function<void(TaskWorker& worker, const TaskArgs& args)>;

class TaskPool : public std::enable_shared_from_this<TaskPool> {
 public:
  // Items that must wait before the pool grows by one worker: a backlog of more
  // than this many.
  static constexpr int64_t kGrowBacklog = 20;

  // Use NewTaskPool: running workers share ownership of the pool.
  explicit TaskPool(int64_t maxCache);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Submits one item; true iff it was queued. Refused once closed and, when
  // maxCache is above 0, while maxCache items already wait. Then grows the pool
  // on a backlog or lets surplus workers go on an empty queue.
  bool PostTaskV(RunableProc proc, TaskArgs args);
  template <class... A>
  bool PostTask(RunableProc proc, A&&... args) {
    TaskArgs v;
    v.reserve(sizeof...(A));
    (v.emplace_back(std::forward<A>(args)), ...);
    return PostTaskV(std::move(proc), std::move(v));
  }

  // Items waiting in the queue (leave orders included).
  int64_t GetTaskNum();

  // Starts WorkMin - WorkN + 1 workers (as counted when called); each still has
  // to be admitted. Set WorkMin and WorkMax first.
  void RunMinWorkers();
  // One more worker when maxCache > 0, WorkN < WorkMax, at least 20 items wait
  // and the pool is open.
  void CheckRunWorker();
  // On an empty queue, orders WorkN - WorkMin workers to leave.
  void CheckReleaseWorker();

  // Refuses further items, makes every worker leave (items still waiting are
  // dropped) and returns once the last admitted worker has left.
  void Close();

  std::atomic<int32_t> WorkN{0};
  int32_t WorkMin = 0;  // set before RunMinWorkers
  int32_t WorkMax = 0;  // set before RunMinWorkers
  std::atomic<int32_t> Terminated{0};
  std::atomic<int64_t> TaskPush{0};
  std::atomic<int64_t> TaskPop{0};
  const int64_t maxCache;

 private:
  friend class TaskWorker;

  // An empty item (no proc) orders one worker to leave.
  struct Item {
    RunableProc proc;
    TaskArgs args;
  };

  void innerRunWorker();
  bool tryAddWorker();
  void decWorker(bool countedOut);
  int32_t workerFloor() const;
  bool takeSurplusLeave();
  void workerLoop(TaskWorker& worker);
  // Queues `n` leave orders; `wait` waits for room, else only those that fit.
  void sendLeaveOrders(int64_t n, bool wait);

  WaitGroup closeW;
  // Between the submitters and the workers; capacity 0 or less: unbounded.
  BoundedChannel<Item> taskChan;
};

std::shared_ptr<TaskPool> NewTaskPool(int64_t maxCache);

}  // namespace task
