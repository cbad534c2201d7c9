#include "task/patrol_task.h"

#include <thread>

#include "util/panic.h"

namespace task {

namespace {
// The loop task posting to itself must not wait for room it alone can make.
thread_local const PatrolTask* t_running_loop = nullptr;
}  // namespace

void patrolItem::unpack(PatrolCmd& cmd) {
  minInterval = cmd.minInterval;
  cb = std::move(cmd.cb);
  args = std::move(cmd.args);
}

PatrolTask::PatrolTask() { lst.reserve(128); }

std::shared_ptr<PatrolTask> NewPatrolTask() { return std::make_shared<PatrolTask>(); }

PatrolTask& GlobalPatrolTask() {
  // Never destroyed: its loop runs until the process ends.
  static std::shared_ptr<PatrolTask>* const global =
      new std::shared_ptr<PatrolTask>(NewPatrolTask());
  return **global;
}

void PatrolTask::CheckStart() {
  int32_t expected = 0;
  if (!startFlag.compare_exchange_strong(expected, 1)) return;
  std::shared_ptr<PatrolTask> self = shared_from_this();
  util::StartTaskFunc([self] { self->loop(); });
}

void PatrolTask::innerPushCmd(PatrolCmd cmd) {
  if (t_running_loop == this) {
    cmdChan.PushOverLimit(std::move(cmd));
  } else {
    cmdChan.Push(std::move(cmd));
  }
}

void PatrolTask::AddTaskOnceA1(PatrolFunc fn, std::any value) {
  PatrolCmd cmd;
  cmd.code = PatrolCmdRunFunc;
  cmd.fn = std::move(fn);
  cmd.value = std::move(value);
  innerPushCmd(std::move(cmd));
}

void PatrolTask::SetJob(PatrolID id, std::chrono::nanoseconds minInterval, patrolcb cb,
                        PatrolArgs args) {
  PatrolCmd cmd;
  cmd.code = PatrolCmdSet;
  cmd.id = std::move(id);
  cmd.minInterval = minInterval;
  cmd.cb = std::move(cb);
  cmd.args = std::move(args);
  innerPushCmd(std::move(cmd));
}

void PatrolTask::DeleteJob(PatrolID id) {
  PatrolCmd cmd;
  cmd.code = PatrolCmdDelete;
  cmd.id = std::move(id);
  innerPushCmd(std::move(cmd));
}

void PatrolTask::CallOnce(PatrolID id, patrolcb cb, PatrolArgs args) {
  PatrolCmd cmd;
  cmd.code = PatrolCmdCallOnce;
  cmd.id = std::move(id);
  cmd.cb = std::move(cb);
  cmd.args = std::move(args);
  innerPushCmd(std::move(cmd));
}

size_t PatrolTask::QueuedCommands() { return static_cast<size_t>(cmdChan.Size()); }

void PatrolTask::execCmd(PatrolCmd& cmd) {
  switch (cmd.code) {
    case PatrolCmdSet: {
      for (patrolItem& item : lst) {
        if (item.id == cmd.id) {
          item.unpack(cmd);
          return;
        }
      }
      patrolItem item;
      item.id = cmd.id;
      item.unpack(cmd);
      lst.push_back(std::move(item));
      break;
    }
    case PatrolCmdDelete:
      for (auto it = lst.begin(); it != lst.end(); ++it) {
        if (it->id == cmd.id) {
          lst.erase(it);
          break;
        }
      }
      break;
    case PatrolCmdCallOnce:
      if (cmd.cb) cmd.cb(cmd.id, cmd.args);
      break;
    case PatrolCmdRunFunc:
      if (cmd.fn) cmd.fn(cmd.value);
      break;
    default:
      break;
  }
  job_count_.store(lst.size());
}

void PatrolTask::runJobs() {
  for (size_t i = 0; i < lst.size();) {
    patrolItem& item = lst[i];
    const auto now = std::chrono::steady_clock::now();
    if (item.ran && now - item.lastExec < item.minInterval) {
      ++i;
      continue;
    }
    // A job that faults is dropped, or it would fault (and dump) on every pass.
    if (!util::RunCatchingFaults([&item] { item.cb(item.id, item.args); })) {
      lst.erase(lst.begin() + static_cast<std::ptrdiff_t>(i));
      job_count_.store(lst.size());
      continue;
    }
    item.lastExec = std::chrono::steady_clock::now();
    item.ran = true;
    ++i;
  }
}

void PatrolTask::runCmd(PatrolCmd& cmd) {
  // A faulting command is recorded and the loop goes on: a dead loop would
  // leave every later sender waiting for room for ever.
  util::RunCatchingFaults([this, &cmd] { execCmd(cmd); });
}

void PatrolTask::loop() {
  t_running_loop = this;
  for (;;) {
    if (std::optional<PatrolCmd> cmd = cmdChan.TryPop()) {
      runCmd(*cmd);
      continue;
    }
    runJobs();
    // With no jobs there is nothing to do until a command comes: no polling.
    std::optional<PatrolCmd> cmd =
        lst.empty() ? cmdChan.Pop() : cmdChan.PopFor(std::chrono::milliseconds(1));
    if (cmd) runCmd(*cmd);
  }
}

}  // namespace task
