// One background task that runs one-off commands strictly in posting order and
// a list of periodic jobs, each at most once per its own minimum interval. The
// schedulers hand their decisions to grow onto the process-wide one, so those
// decisions run one at a time and off the posting task.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "task/bounded_channel.h"
#include "util/time.h"

namespace task {

// Identifies a periodic job; two ids are equal when they hold the same
// alternative with equal values.
using PatrolID = std::variant<int64_t, std::string, const void*>;
using PatrolArgs = std::vector<std::any>;
using patrolcb = std::function<void(const PatrolID& id, const PatrolArgs& args)>;
// The callable of PatrolCmdRunFunc: one value in, nothing out.
using PatrolFunc = std::function<void(const std::any& value)>;

enum PatrolCmdCode : int32_t {
  PatrolCmdSet = 0,
  PatrolCmdDelete = 1,
  PatrolCmdCallOnce = 10,
  PatrolCmdRunFunc = 11,
};

// One command; which fields count depends on `code` (Set: id, minInterval, cb,
// args; Delete: id; CallOnce: id, cb, args; RunFunc: fn, value). Other codes
// are taken and ignored.
struct PatrolCmd {
  int32_t code = -1;
  PatrolID id;
  std::chrono::nanoseconds minInterval{0};
  patrolcb cb;
  PatrolArgs args;
  PatrolFunc fn;
  std::any value;
};

struct patrolItem {
  PatrolID id;
  std::chrono::nanoseconds minInterval{0};
  patrolcb cb;
  PatrolArgs args;
  // End of the last run; never run while unset.
  std::chrono::steady_clock::time_point lastExec{};
  bool ran = false;

  // Takes interval, callback and arguments from a Set command.
  void unpack(PatrolCmd& cmd);
};

class PatrolTask : public std::enable_shared_from_this<PatrolTask> {
 public:
  static constexpr size_t kCmdCapacity = 128;

  // Use NewPatrolTask: the loop task keeps the object alive.
  PatrolTask();
  PatrolTask(const PatrolTask&) = delete;
  PatrolTask& operator=(const PatrolTask&) = delete;

  // Starts the loop task once; later calls do nothing.
  void CheckStart();

  // Posts one command; waits while kCmdCapacity commands are already queued.
  void innerPushCmd(PatrolCmd cmd);

  // Posts PatrolCmdRunFunc: `fn(value)` runs once on the loop task.
  void AddTaskOnceA1(PatrolFunc fn, std::any value);

  // Shorthands for the other three commands.
  void SetJob(PatrolID id, std::chrono::nanoseconds minInterval, patrolcb cb, PatrolArgs args = {});
  void DeleteJob(PatrolID id);
  void CallOnce(PatrolID id, patrolcb cb, PatrolArgs args = {});

  bool Started() const { return startFlag.load() == 1; }
  // Jobs in the list, as of the loop task's last change to it.
  size_t JobCount() const { return job_count_.load(); }
  // Commands waiting to be taken.
  size_t QueuedCommands();

 private:
  void loop();
  void runCmd(PatrolCmd& cmd);
  void execCmd(PatrolCmd& cmd);
  void runJobs();

  std::atomic<int32_t> startFlag{0};

  BoundedChannel<PatrolCmd> cmdChan{kCmdCapacity};

  // Touched by the loop task only.
  std::vector<patrolItem> lst;
  std::atomic<size_t> job_count_{0};
};

std::shared_ptr<PatrolTask> NewPatrolTask();

// The process-wide patrol task; made on first use, started by the first
// scheduler that needs it, never destroyed.
PatrolTask& GlobalPatrolTask();

}  // namespace task
