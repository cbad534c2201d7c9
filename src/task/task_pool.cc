#include "task/task_pool.h"

#include "task/multi_group_task.h"
#include "util/panic.h"

namespace task {

TaskPool::TaskPool(int64_t max_cache) : maxCache(max_cache), taskChan(max_cache) {}

std::shared_ptr<TaskPool> NewTaskPool(int64_t maxCache) {
  return std::make_shared<TaskPool>(maxCache);
}

void TaskWorker::Run() {
  auto self = shared_from_this();
  util::StartTaskFunc([self] { self->Owner->workerLoop(*self); });
}

void TaskPool::innerRunWorker() { std::make_shared<TaskWorker>(shared_from_this())->Run(); }

bool TaskPool::tryAddWorker() {
  const int32_t n = WorkN.fetch_add(1) + 1;
  // A closed pool admits nobody: Close has already counted who must leave.
  if (n > WorkMax || Terminated.load() == 1) {
    WorkN.fetch_sub(1);
    return false;
  }
  closeW.Add(1);
  return true;
}

void TaskPool::decWorker(bool countedOut) {
  if (!countedOut) WorkN.fetch_sub(1);
  closeW.Done();
}

// A leave order sent by CheckReleaseWorker may meet a pool that other orders or
// faults have already brought down to its floor; the worker then stays. The
// floor is WorkMin but at least one worker: with none left, items waiting below
// the growth backlog would never run.
int32_t TaskPool::workerFloor() const { return WorkMin > 1 ? WorkMin : 1; }

bool TaskPool::takeSurplusLeave() {
  int32_t n = WorkN.load();
  const int32_t floor = workerFloor();
  while (n > floor) {
    if (WorkN.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

void TaskPool::workerLoop(TaskWorker& worker) {
  if (!tryAddWorker()) return;
  worker.WorkerID.store(CurrentTaskID());

  // Counts the worker out however it leaves; a worker lost to a fault is
  // replaced while the pool is below its floor, or its items could wait for a
  // backlog that never comes.
  struct Leave {
    TaskPool* pool;
    bool countedOut = false;
    bool normal = false;
    ~Leave() {
      pool->decWorker(countedOut);
      if (!normal && pool->Terminated.load() != 1 && pool->WorkN.load() < pool->workerFloor()) {
        pool->innerRunWorker();
      }
    }
  } leave{this};

  for (;;) {
    Item item = taskChan.Pop().value_or(Item{});
    TaskPop.fetch_add(1);
    if (!item.proc) {
      if (Terminated.load() == 1) break;
      if (takeSurplusLeave()) {
        leave.countedOut = true;
        break;
      }
      continue;
    }
    if (Terminated.load() != 0) continue;
    item.proc(worker, item.args);
  }
  leave.normal = true;
}

void TaskPool::sendLeaveOrders(int64_t n, bool wait) {
  for (int64_t i = 0; i < n; ++i) {
    if (!(wait ? taskChan.Push(Item{}) : taskChan.TryPush(Item{}))) return;
    TaskPush.fetch_add(1);
  }
}

int64_t TaskPool::GetTaskNum() { return taskChan.Size(); }

void TaskPool::CheckRunWorker() {
  if (maxCache > 0 && WorkN.load() < WorkMax && GetTaskNum() >= kGrowBacklog &&
      Terminated.load() != 1) {
    innerRunWorker();
  }
}

void TaskPool::CheckReleaseWorker() {
  const int32_t n = WorkN.load();
  if (maxCache > 0 && n > WorkMin && GetTaskNum() == 0) {
    // Only what fits: the submitter must not wait behind busy workers.
    sendLeaveOrders(n - WorkMin, false);
  }
}

void TaskPool::RunMinWorkers() {
  // Up to and including WorkMin: one more than the minimum; the surplus one
  // leaves at the first release or is turned away at WorkMax.
  for (int32_t i = WorkN.load(); i <= WorkMin; ++i) {
    if (Terminated.load() == 1) return;
    innerRunWorker();
  }
}

bool TaskPool::PostTaskV(RunableProc proc, TaskArgs args) {
  bool accepted = false;
  if (Terminated.load() != 1 && (maxCache <= 0 || GetTaskNum() < maxCache)) {
    if (taskChan.TryPush(Item{std::move(proc), std::move(args)})) {
      TaskPush.fetch_add(1);
      accepted = true;
    }
  }
  const int64_t waiting = GetTaskNum();
  if (waiting > kGrowBacklog) {
    CheckRunWorker();
  } else if (waiting == 0) {
    CheckReleaseWorker();
  }
  return accepted;
}

void TaskPool::Close() {
  Terminated.store(1);
  sendLeaveOrders(WorkN.load(), true);
  // Workers that were starting while the count was read find the queue closed.
  taskChan.Close();
  closeW.Wait();
}

}  // namespace task
