#include "task/multi_group_task.h"

#include "task/patrol_task.h"
#include "util/date_text.h"
#include "util/fault.h"
#include "util/panic.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace task {

namespace {

int64_t NowNanos() { return util::Time::Now().UnixNano(); }

double SecondsSinceNanos(int64_t then) { return static_cast<double>(NowNanos() - then) / 1e9; }

}  // namespace

MultiGroupTask::MultiGroupTask() : snapshot_(std::make_shared<const std::vector<ChannelPtr>>()) {}

std::shared_ptr<MultiGroupTask> NewMultiGroupTask() { return std::make_shared<MultiGroupTask>(); }

void MultiGroupTask::ConfigChannelMaxWorkNum(const std::string& groupID, int32_t n) {
  config_channel_max_work_num[groupID] = n;
}

ChannelPtr MultiGroupTask::onNewChannel() {
  return std::make_shared<multi_group_task_channel>(channel_max_queue_size, Diagnostics());
}

void MultiGroupTask::releaseChannel(ChannelPtr ch) {
  const int32_t n = ch->WorkerCount();
  if (n != 0) util::WriteStderr(util::Sprintf("releaseChannel err: task_current_work_cnt(%d)", n));
  util::MutexLock lk(pool_mu_);
  channelPool.push_back(std::move(ch));
}

ChannelPtr MultiGroupTask::FindChannel(const std::string& groupID) const {
  util::ReaderMutexLock lk(map_mu_);
  auto it = channelMap.find(groupID);
  return it == channelMap.end() ? nullptr : it->second;
}

void MultiGroupTask::rebuildSnapshotLocked() {
  auto v = std::make_shared<std::vector<ChannelPtr>>();
  v->reserve(channelMap.size());
  for (const auto& [k, ch] : channelMap) v->push_back(ch);
  snapshot_ = std::move(v);
}

std::shared_ptr<const std::vector<ChannelPtr>> MultiGroupTask::snapshot() const {
  util::ReaderMutexLock lk(map_mu_);
  return snapshot_;
}

ChannelPtr MultiGroupTask::getOrMakeChannel(const std::string& groupID) {
  if (ChannelPtr ch = FindChannel(groupID)) return ch;
  ChannelPtr spare;
  {
    util::MutexLock lk(pool_mu_);
    if (!channelPool.empty()) {
      spare = std::move(channelPool.back());
      channelPool.pop_back();
    }
  }
  if (spare) {
    spare->reset(channel_max_queue_size, Diagnostics());
  } else {
    spare = onNewChannel();
  }
  // The key and the group's limit are set before anyone else can see the queue.
  spare->SetID(groupID);
  if (auto it = config_channel_max_work_num.find(groupID);
      it != config_channel_max_work_num.end()) {
    spare->SetMaxWorkers(it->second < 0 ? 1 : it->second);
  }
  ChannelPtr existing;
  {
    util::WriterMutexLock lk(map_mu_);
    auto [it, stored] = channelMap.try_emplace(groupID, spare);
    if (stored) {
      rebuildSnapshotLocked();
      channel_size.fetch_add(1);
    } else {
      existing = it->second;
    }
  }
  if (existing) {
    releaseChannel(std::move(spare));
    return existing;
  }
  // With no group there was no poller: one sleeper must start polling.
  wakeForNewGroup();
  return spare;
}

util::Status MultiGroupTask::innerPost(const std::string& groupID,
                                       const MultiGroupTaskRecPtr& rec) {
  struct Posting {
    std::atomic<int32_t>& n;
    explicit Posting(std::atomic<int32_t>& c) : n(c) { n.fetch_add(1); }
    ~Posting() { n.fetch_sub(1); }
  } posting(posting_);
  if (isTerminated.load() == 1) return util::Status::Stopped(std::string(kErrPostStopped));
  if (Diagnostics() && rec->CallStack.Empty()) rec->CallStack.Capture(2);
  rec->groupID = groupID;
  ChannelPtr ch = getOrMakeChannel(groupID);
  Monitor_push.CurrN.fetch_add(1);
  const int32_t waiting = taskcnt.fetch_add(1) + 1;
  util::Status st = ch->Push(rec);
  if (!st.ok()) {
    taskcnt.fetch_sub(1);
    pushfailcnt.fetch_add(1);
    return st;
  }
  // The dispatcher of the other modes finds new work by itself.
  if (FixedWorker != 0 || WorkType != WorkTypePolling) return st;
  if (config_grow_work_if_task_num > 0 && waiting > config_grow_work_if_task_num) askGrowth(ch);
  return st;
}

util::Status MultiGroupTask::PostTask(const std::string& groupID, const MultiGroupTaskRecPtr& rec) {
  return innerPost(groupID, rec);
}

util::Status MultiGroupTask::PostTaskWait(const std::string& groupID,
                                          const MultiGroupTaskRecPtr& rec) {
  for (;;) {
    // Waits for room before trying, so a wait is not counted as a refusal.
    if (ChannelPtr ch = FindChannel(groupID)) waitForRoom(*ch);
    util::Status st = innerPost(groupID, rec);
    if (st.ok() || isTerminated.load() == 1) return st;
    // Full: the next pass waits for room. Marked for removal: the clean-up
    // marks and removes under map_mu_, so by the time the next lookup gets the
    // map the queue is gone (the post makes a new one) or kept and unmarked.
  }
}

void MultiGroupTask::waitForRoom(const multi_group_task_channel& ch) {
  room_waiters_.fetch_add(1);
  {
    util::MutexLock lk(room_mu_);
    while (ch.Full() && isTerminated.load() == 0) room_cv_.Wait(room_mu_);
  }
  room_waiters_.fetch_sub(1);
}

void MultiGroupTask::signalRoom() {
  if (room_waiters_.load() == 0) return;
  util::MutexLock lk(room_mu_);
  room_cv_.SignalAll();
}

void MultiGroupTask::askGrowth(const ChannelPtr& ch) {
  // One request per group at a time: more would only queue identical checks.
  if (!ch->TryMarkGrowthPending()) return;
  grow_requests_.fetch_add(1);
  std::shared_ptr<MultiGroupTask> self = shared_from_this();
  GlobalPatrolTask().AddTaskOnceA1(
      [self](const std::any& v) {
        const ChannelPtr& q = std::any_cast<const ChannelPtr&>(v);
        q->ClearGrowthPending();
        if (!q->needWorker()) return;
        // A sleeping poller is woken before a new one is started.
        if (self->wakeSleeper()) return;
        self->checkGrowWork();
      },
      ch);
}

bool MultiGroupTask::wakeSleeper() {
  util::MutexLock lk(idle_mu_);
  if (sleepers_ <= wake_tokens_) return false;
  ++wake_tokens_;
  idle_cv_.Signal();
  return true;
}

void MultiGroupTask::Start() {
  if (WorkType != WorkTypePolling) {
    isTerminated.store(0);
    checkStart();
    return;
  }
  GlobalPatrolTask().CheckStart();
  isTerminated.store(0);
  while (worker_num.load() < config_min_work_num) {
    const int32_t before = worker_num.load();
    checkGrowWork();
    if (worker_num.load() <= before) break;  // at the maximum, or no task could start
  }
}

void MultiGroupTask::checkGrowWork(bool evenIfStopped) {
  if (!evenIfStopped && isTerminated.load() == 1) return;
  // Claimed by compare-and-swap rather than add-then-undo, so that not even a
  // passing reader sees the count above the maximum.
  int32_t n = worker_num.load();
  do {
    if (n >= config_max_work_num) return;
  } while (!worker_num.compare_exchange_weak(n, n + 1));
  // Counted before the task exists, so a Stop right after waits for it.
  closeWg.Add(1);
  std::shared_ptr<MultiGroupTask> self = shared_from_this();
  if (!util::StartTaskFunc([self] { self->doWorker(); })) {
    worker_num.fetch_sub(1);
    closeWg.Done();
  }
}

void MultiGroupTask::Stop() {
  isTerminated.store(1);
  {
    util::MutexLock lk(idle_mu_);
    idle_cv_.SignalAll();
  }
  signalRoom();
  // Records waiting with no worker left to run them still get one.
  if (WorkType == WorkTypePolling && worker_num.load() == 0 && taskcnt.load() > 0) {
    checkGrowWork(true);
  }
  closeWg.Wait();
}

ChannelPtr MultiGroupTask::PickChannel(size_t& start) {
  const std::shared_ptr<const std::vector<ChannelPtr>> snap = snapshot();
  const size_t n = snap->size();
  for (size_t k = 0; k < n; ++k) {
    const ChannelPtr& ch = (*snap)[(start + k) % n];
    if (ch->tryBeginWork()) {
      start = (start + k + 1) % n;
      return ch;
    }
  }
  return nullptr;
}

void MultiGroupTask::doChannelWork(multi_group_task_channel& ch) {
  while (MultiGroupTaskRecPtr rec = ch.Pop()) {
    taskcnt.fetch_sub(1);
    popcnt.fetch_add(1);
    signalRoom();
    if (isTerminated.load() == 1) rec->err = std::string(kErrRunStopped);
    rec->CallBack();
  }
}

bool MultiGroupTask::leaveIdle() {
  if (FixedWorker != 0) return false;
  // Claimed by compare-and-swap, so idle workers leaving together never take
  // the count below the minimum.
  int32_t n = worker_num.load();
  while (n > config_min_work_num) {
    if (worker_num.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

bool MultiGroupTask::idleWakeReason() const { return wake_tokens_ > 0 || isTerminated.load() == 1; }

bool MultiGroupTask::sleepPoll(bool& poller) {
  util::MutexLock lk(idle_mu_);
  const bool groups = channel_size.load() > 0;
  if (poller && !groups) {
    poller = false;
    poller_taken_ = false;
  } else if (!poller && !poller_taken_ && groups) {
    poller = true;
    poller_taken_ = true;
  }
  // Workers above the minimum poll too: ten empty polls let them leave.
  const bool surplus = FixedWorker == 0 && worker_num.load() > config_min_work_num;
  ++sleepers_;
  if (poller || surplus) {
    const auto until = std::chrono::steady_clock::now() + kPollInterval;
    while (!idleWakeReason()) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= left.zero() || !idle_cv_.WaitFor(idle_mu_, left)) break;
    }
  } else {
    while (!idleWakeReason() && (poller_taken_ || channel_size.load() == 0))
      idle_cv_.Wait(idle_mu_);
  }
  --sleepers_;
  // Whoever wakes while groups exist and nobody polls takes the polling over, so
  // a worker that goes off to work always hands it on (releasePoller).
  if (!poller && !poller_taken_ && channel_size.load() > 0) {
    poller = true;
    poller_taken_ = true;
  }
  if (wake_tokens_ > 0) {
    --wake_tokens_;
    return true;
  }
  return false;
}

void MultiGroupTask::releasePoller() {
  util::MutexLock lk(idle_mu_);
  poller_taken_ = false;
  // Another idle worker takes over the polling while this one works.
  if (sleepers_ > 0 && channel_size.load() > 0) idle_cv_.Signal();
}

void MultiGroupTask::wakeForNewGroup() {
  util::MutexLock lk(idle_mu_);
  if (!poller_taken_ && sleepers_ > 0) idle_cv_.Signal();
}

void MultiGroupTask::doWorker() {
  bool counted = true;  // still counted in worker_num
  struct Leave {
    MultiGroupTask* t;
    bool& counted;
    ~Leave() {
      if (counted) t->worker_num.fetch_sub(1);
      t->closeWg.Done();
    }
  } leave{this, counted};

  const uint64_t tid = CurrentTaskID();
  size_t start = next_start_.fetch_add(1, std::memory_order_relaxed);
  int idle = 0;
  bool poller = false;
  struct GiveUpPolling {
    MultiGroupTask* t;
    bool& poller;
    ~GiveUpPolling() {
      if (poller) t->releasePoller();
    }
  } giveUp{this, poller};
  for (;;) {
    if (ChannelPtr ch = PickChannel(start)) {
      if (poller) {
        poller = false;
        releasePoller();
      }
      ch->NoteRunStart(tid);
      struct Release {
        multi_group_task_channel& c;
        ~Release() { c.endWork(); }
      } release{*ch};
      doChannelWork(*ch);
      idle = 0;
      continue;
    }
    if (isTerminated.load() == 1 && posting_.load() == 0) return;
    ++idle;
    if (idle % 10 == 0) {
      if (leaveIdle()) {
        counted = false;
        return;
      }
      doIdle();
    }
    if (sleepPoll(poller)) idle = 0;
  }
}

void MultiGroupTask::doIdle() {
  if (free_channel_timeout_secs <= 0) return;
  int32_t expected = 0;
  if (!free_channel_flag.compare_exchange_strong(expected, 1)) return;
  const int64_t last = last_free_channel_t.load();
  if (last == 0 || SecondsSinceNanos(last) > free_channel_timeout_secs) {
    cleanup(free_channel_timeout_secs);
    last_free_channel_t.store(NowNanos());
  }
  free_channel_flag.store(0);
}

void MultiGroupTask::cleanup(double timeoutSecs) {
  const std::shared_ptr<const std::vector<ChannelPtr>> snap = snapshot();
  for (const ChannelPtr& ch : *snap) {
    if (ch->QueueSize() > 0 || ch->WorkerCount() > 0) continue;
    {
      // Marked and removed in one step: a poster refused by the mark finds the
      // queue gone when it next looks (PostTaskWait).
      util::WriterMutexLock lk(map_mu_);
      auto it = channelMap.find(ch->ID());
      if (it == channelMap.end() || it->second != ch || !ch->tryMarkCleanup(timeoutSecs)) continue;
      channelMap.erase(it);
      rebuildSnapshotLocked();
    }
    channel_size.fetch_sub(1);
    const int32_t left = ch->QueueSize();
    if (left > 0) {
      const std::string text =
          util::Sprintf("[BUG][%s][%s]清理完后,队列中居然还有任务:%d\n",
                        util::LocalDateTimeText(util::Time::Now()), ch->ID(), left);
      util::WriteStderr(text);
      doFatalCb(*ch, text);
    }
  }
}

void MultiGroupTask::doFatalCb(multi_group_task_channel& ch, const std::string& err) {
  while (MultiGroupTaskRecPtr rec = ch.Pop()) {
    taskcnt.fetch_sub(1);
    popcnt.fetch_add(1);
    if (OnFatalCallBack) {
      util::RunCatchingFaults([&] { OnFatalCallBack(*this, *rec, err); });
    }
  }
}

}  // namespace task
