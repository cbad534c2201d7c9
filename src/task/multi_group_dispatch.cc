// The dispatcher modes of MultiGroupTask: one dispatcher task claims groups and
// launches each group run on a new task (WorkTypeSpawn) or on a worker pool
// (WorkTypePool).
#include <chrono>
#include <thread>

#include "task/multi_group_task.h"
#include "task/task_pool.h"
#include "util/panic.h"
#include "util/time.h"

namespace task {

namespace {
constexpr auto kIdlePass = std::chrono::milliseconds(1);
}  // namespace

void MultiGroupTask::checkStart() {
  int32_t never = 0;
  started.compare_exchange_strong(never, 1);
  // One dispatcher at a time; a stopped one has left, so a later Start gets a
  // new one instead of accepting records that nothing would run.
  bool idle = false;
  if (!dispatching_.compare_exchange_strong(idle, true)) return;
  closeWg.Add(1);
  std::shared_ptr<MultiGroupTask> self = shared_from_this();
  if (!util::StartTaskFunc([self] { self->dispatch(); })) {
    dispatching_.store(false);
    closeWg.Done();
  }
}

void MultiGroupTask::dispatch() {
  if (WorkType == WorkTypePool) {
    auto pool = NewTaskPool(channel_max_queue_size);
    pool->WorkMin = config_min_work_num;
    pool->WorkMax = config_max_work_num;
    {
      util::MutexLock lk(pool_ptr_mu_);
      taskPool = pool;
    }
    pool->RunMinWorkers();
  }
  // After a stop the dispatcher still serves the records already waiting, so
  // that each of them runs, with the stop error set.
  for (;;) {
    if (isTerminated.load() == 1 && posting_.load() == 0 && taskcnt.load() == 0) break;
    if (!dispatchPass()) std::this_thread::sleep_for(kIdlePass);
  }
  // No pool item may be dropped by Close: wait for every launched run first.
  while (worker_num.load() > 0) std::this_thread::sleep_for(kIdlePass);
  std::shared_ptr<TaskPool> pool;
  {
    util::MutexLock lk(pool_ptr_mu_);
    pool.swap(taskPool);
  }
  if (pool) pool->Close();
  dispatching_.store(false);
  closeWg.Done();
  // A Start that came while this dispatcher was leaving found it still running.
  if (isTerminated.load() == 0) checkStart();
}

bool MultiGroupTask::dispatchPass() {
  const std::shared_ptr<const std::vector<ChannelPtr>> snap = snapshot();
  // Runs stay below config_max_work_num; with a maximum of 1 one run is still
  // allowed, or no record would ever run.
  const int32_t limit = config_max_work_num > 1 ? config_max_work_num : 2;
  bool launched = false;
  for (const ChannelPtr& ch : *snap) {
    if (!ch->tryBeginWork()) continue;
    const int32_t n = worker_num.fetch_add(1) + 1;
    if (n < limit && launch(ch)) {
      launched = true;
      continue;
    }
    worker_num.fetch_sub(1);
    ch->endWork();
    break;
  }
  return launched;
}

bool MultiGroupTask::launch(const ChannelPtr& ch) {
  // Counted before the run exists, so a Stop right after waits for it.
  closeWg.Add(1);
  std::shared_ptr<MultiGroupTask> self = shared_from_this();
  bool ok = false;
  if (WorkType == WorkTypePool) {
    if (auto pool = GetTaskPool()) {
      ok = pool->PostTask(
          [self, ch](TaskWorker& w, const TaskArgs&) { self->groupRun(ch, w.WorkerID.load()); });
    }
  } else {
    ok = util::StartTaskFunc(
        [self, ch] { self->groupRun(ch, DebugLevel.load() == 1 ? CurrentTaskID() : 0); });
  }
  if (!ok) closeWg.Done();
  return ok;
}

void MultiGroupTask::groupRun(const ChannelPtr& ch, uint64_t taskId) {
  ch->NoteRunStart(taskId);
  // The claim goes back before the run is counted out, so the dispatcher never
  // sees more runs than the bound; closeWg last, so Stop returns after both.
  util::RunCatchingFaults([&] { doChannelWork(*ch); });
  ch->endWork();
  worker_num.fetch_sub(1);
  closeWg.Done();
}

}  // namespace task
