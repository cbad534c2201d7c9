#include "plugin/default_workers.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "util/fault.h"
#include "util/mutex.h"
#include "util/panic.h"
#include "util/task_starts.h"

namespace plugin {

namespace {

// Never destroyed: the scheduler's workers run until the process ends.
class Holder {
 public:
  std::shared_ptr<task::MultiGroupTask> load() {
    util::MutexLock lk(mu_);
    return p_;
  }
  void store(std::shared_ptr<task::MultiGroupTask> p) {
    util::MutexLock lk(mu_);
    p_ = std::move(p);
  }

 private:
  util::Mutex mu_;
  std::shared_ptr<task::MultiGroupTask> p_ GUARDED_BY(mu_);
};

Holder& defaultWorkers() {
  static Holder* const w = new Holder();
  return *w;
}

std::atomic<int32_t> g_creating{0};

}  // namespace

bool checkDefaultWorkers() {
  if (defaultWorkers().load()) return true;
  int32_t idle = 0;
  if (g_creating.compare_exchange_strong(idle, 1)) {
    auto t = task::NewMultiGroupTask();
    t->ConfigMaxWork(kDefaultWorkersMax);
    t->ConfigMinWork(kDefaultWorkersMin);
    t->ConfigChannelMaxQueueSize(kDefaultWorkersQueueSize);
    defaultWorkers().store(t);
    // Its twenty workers are started from a task of their own, so that a short
    // run of the tool does not wait for twenty task starts; the hold lets the
    // end of the run wait for them instead of ending in the middle.
    auto hold = std::make_shared<util::TaskStartHold>();
    if (!util::StartTaskFunc([t, hold] { t->Start(); })) t->Start();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return defaultWorkers().load() != nullptr;
}

std::shared_ptr<task::MultiGroupTask> DefaultWorkers() {
  if (!checkDefaultWorkers()) throw util::Fault("DefaultWorkers创建失败!!!");
  return defaultWorkers().load();
}

}  // namespace plugin
