#include "task/group_queue.h"

#include "util/json_builder.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace task {

namespace {

int64_t NowNanos() { return util::Time::Now().UnixNano(); }

double SecondsSinceNanos(int64_t then) { return static_cast<double>(NowNanos() - then) / 1e9; }

}  // namespace

std::string ChannelTraceEvent::Text() const {
  switch (kind) {
    case Begin:
      return util::Sprintf("+[%d]tryBeginWork :%d (%d)", task_id, a, b);
    case BeginFail:
      return util::Sprintf("-[%d]tryBeginWork fail :%d (%d)", task_id, a, b);
    case End:
      return util::Sprintf("-[%d]endWork : %d -> %d (%d)", task_id, a, b, c);
  }
  return std::string();
}

multi_group_task_channel::multi_group_task_channel(int32_t maxQueueSize, bool trace) {
  reset(maxQueueSize, trace);
}

void multi_group_task_channel::reset(int32_t maxQueueSize, bool trace) {
  state.store(0);
  task_current_work_cnt.store(0);
  work_max_cnt.store(1);
  push_cnt.store(0);
  queue_size.store(0);
  max_queue_size = maxQueueSize;
  push_err_n.store(0);
  id.clear();
  dataQueue.Reset();
  last_activity.store(0);
  last_push_T.store(0);
  last_pop_T.store(0);
  last_exec_start_T.store(0);
  last_task_id.store(0);
  last_push_task.store(nullptr);
  last_push_fail_task.store(nullptr);
  grow_pending.store(0);
  if (trace && !entryInfo) {
    entryInfo = std::make_unique<SyncCycleList<ChannelTraceEvent>>();
    entryInfo->ConfigMaxSize(20);
  } else if (!trace) {
    entryInfo.reset();
  }
}

util::Status multi_group_task_channel::Push(const MultiGroupTaskRecPtr& rec) {
  // Counted before the state is read, and tryMarkCleanup reads the count after
  // marking: one of the two always sees the other, so no record slips into a
  // queue that is being removed.
  const int32_t n = queue_size.fetch_add(1) + 1;
  if (state.load() != 0) {
    queue_size.fetch_sub(1);
    push_err_n.fetch_add(1);
    return util::Status::MarkedForRemoval(
        util::Sprintf("队列[%v]被标记为不可用,请重新进行压入！", id));
  }
  if (n <= max_queue_size) {
    push_cnt.fetch_add(1);
    dataQueue.Push(rec);
    last_push_T.store(NowNanos(), std::memory_order_relaxed);
    last_push_task.store(rec.get(), std::memory_order_relaxed);
    return util::Status::OK();
  }
  queue_size.fetch_sub(1);
  push_err_n.fetch_add(1);
  if (Diagnostics() && rec->CallStack.Empty()) rec->CallStack.Capture(1);
  last_push_fail_task.store(rec.get(), std::memory_order_relaxed);
  return util::Status::Full(util::Sprintf("队列[%v]超过堆积数量[%d]！", id, max_queue_size));
}

void multi_group_task_channel::NoteRunStart(uint64_t taskId) {
  last_task_id.store(taskId, std::memory_order_relaxed);
  last_exec_start_T.store(NowNanos(), std::memory_order_relaxed);
}

bool multi_group_task_channel::TryMarkGrowthPending() {
  int32_t expected = 0;
  return grow_pending.compare_exchange_strong(expected, 1);
}

MultiGroupTaskRecPtr multi_group_task_channel::Pop() {
  auto [found, rec] = dataQueue.Pop();
  if (!found) return nullptr;
  queue_size.fetch_sub(1);
  last_pop_T.store(NowNanos(), std::memory_order_relaxed);
  return std::move(rec);
}

bool multi_group_task_channel::tryBeginWork() {
  if (queue_size.load() == 0) return false;
  const int32_t max = work_max_cnt.load(std::memory_order_relaxed);
  if (max == 0) {
    const int32_t n = task_current_work_cnt.fetch_add(1) + 1;
    if (entryInfo)
      entryInfo->Push({ChannelTraceEvent::Begin, CurrentTaskID(), n, task_current_work_cnt.load()});
    return true;
  }
  if (task_current_work_cnt.load() >= max) return false;
  const int32_t n = task_current_work_cnt.fetch_add(1) + 1;
  if (n <= max) {
    if (entryInfo)
      entryInfo->Push({ChannelTraceEvent::Begin, CurrentTaskID(), n, task_current_work_cnt.load()});
    return true;
  }
  task_current_work_cnt.fetch_sub(1);
  if (entryInfo) {
    entryInfo->Push(
        {ChannelTraceEvent::BeginFail, CurrentTaskID(), n, task_current_work_cnt.load()});
  }
  return false;
}

bool multi_group_task_channel::endWork() {
  const int32_t before = task_current_work_cnt.load();
  const int32_t n = task_current_work_cnt.fetch_sub(1) - 1;
  if (entryInfo) {
    entryInfo->Push(
        {ChannelTraceEvent::End, CurrentTaskID(), before, n, task_current_work_cnt.load()});
  }
  if (n == 0) last_activity.store(NowNanos());
  if (n < 0) {
    if (entryInfo) {
      util::WriteStderr(util::Sprintf("[BUG][%v]endWork cnt err:%d, (%d), debuginfo \n %s\r\n", id,
                                      n, task_current_work_cnt.load(), TraceText()));
    } else {
      util::WriteStderr(util::Sprintf("[BUG][%v]endWork cnt err:%d, (%d)\r\n", id, n,
                                      task_current_work_cnt.load()));
    }
  }
  return true;
}

bool multi_group_task_channel::needWorker() const {
  if (queue_size.load() == 0) return false;
  const int32_t max = work_max_cnt.load(std::memory_order_relaxed);
  // 0 is "no limit": such a group can always use one more.
  return max == 0 || task_current_work_cnt.load() < max;
}

bool multi_group_task_channel::tryMarkCleanup(double timeoutSecs) {
  if (queue_size.load() >= 1 || task_current_work_cnt.load() >= 1) return false;
  const int64_t last = last_activity.load();
  if (last == 0) return false;
  if (SecondsSinceNanos(last) <= timeoutSecs) return false;
  int32_t expected = 0;
  if (!state.compare_exchange_strong(expected, 1)) return false;
  if (queue_size.load() < 1) return true;
  state.store(0);
  return false;
}

std::string multi_group_task_channel::TraceText() {
  std::string out;
  if (!entryInfo) return out;
  entryInfo->Range([&out](const ChannelTraceEvent& e) {
    out += e.Text();
    out += "\r\n";
    return true;
  });
  return out;
}

std::string multi_group_task_channel::String() const {
  util::JSONBuilder sb;
  sb.ObjectBegin();
  const std::string_view idText = util::LeftStr(id, 32);
  if (!idText.empty()) {
    sb.Add("id", idText);
    sb.Spliter();
  }
  sb.AddValues("current-work-n", task_current_work_cnt.load(), "max-allow-work-n",
               work_max_cnt.load(), "remain", queue_size.load(), "push-err-n", push_err_n.load());
  sb.ObjectEnd();
  return std::move(sb).String();
}

}  // namespace task
