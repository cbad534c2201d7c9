#include "logging/safe_logger.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <charconv>
#include <thread>
#include <unordered_map>

#include "task/free_list.h"

#include "logging/log_format.h"
#include "util/panic.h"
#include "util/per_thread.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace logging {

namespace {

bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// At `i` stands the keyword "operator" (not part of a longer identifier).
bool OperatorAt(std::string_view s, size_t i) {
  if (s.compare(i, 8, "operator") != 0) return false;
  if (i > 0 && IsIdentChar(s[i - 1])) return false;
  return i + 8 >= s.size() || !IsIdentChar(s[i + 8]);
}

// Skips "operator<sym>" or "operator <type>", returning the index of the "(" of
// its parameter list (or the end).
size_t SkipOperator(std::string_view s, size_t i) {
  size_t j = i + 8;
  if (j < s.size() && s[j] == '(' && j + 1 < s.size() && s[j + 1] == ')') return j + 2;
  if (j < s.size() && s[j] == ' ') {
    int angle = 0;
    while (j < s.size() && !(s[j] == '(' && angle == 0)) {
      if (s[j] == '<') ++angle;
      if (s[j] == '>' && angle > 0) --angle;
      ++j;
    }
    return j;
  }
  while (j < s.size() && s[j] != '(') ++j;
  return j;
}

}  // namespace

std::string QualifiedFunctionName(std::string_view s) {
  const size_t with = s.find(" [with ");
  if (with != std::string_view::npos) s = s.substr(0, with);
  int angle = 0, paren = 0;
  size_t name_start = 0;
  size_t name_end = s.size();
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (angle == 0 && paren == 0 && c == 'o' && OperatorAt(s, i)) {
      i = SkipOperator(s, i);
      if (i < s.size() && s[i] == '(') {
        name_end = i;
        break;
      }
      continue;
    }
    if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) --angle;
    } else if (c == '(' && angle == 0 && paren == 0) {
      const std::string_view rest = s.substr(i);
      if (rest.starts_with("(anonymous namespace)")) {
        i += 21;
        continue;
      }
      if (rest.size() > 1 && (rest[1] == '*' || rest[1] == '&')) {
        // "(* name(params))(...)": a function returning a function pointer.
        i += 2;
        while (i < s.size() && s[i] == ' ') ++i;
        name_start = i;
        continue;
      }
      name_end = i;
      break;
    } else if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if (c == ' ' && angle == 0 && paren == 0) {
      name_start = i + 1;
    }
    ++i;
  }
  std::string out(s.substr(name_start, name_end - name_start));
  for (size_t pos = s.find("::<lambda", name_end); pos != std::string_view::npos;
       pos = s.find("::<lambda", pos + 9)) {
    out += "::<lambda>";
  }
  return out;
}

void AppendCallerSource(std::string& out, const std::source_location& caller) {
  const char* fn = caller.function_name();
  if (fn == nullptr || *fn == '\0') return;
  // The signature text of a call site is a constant: parse each one once.
  struct CallerNames {};
  auto& names = util::PerThread<std::unordered_map<const char*, std::string>, CallerNames>();
  auto it = names.find(fn);
  if (it == names.end()) it = names.emplace(fn, QualifiedFunctionName(fn)).first;
  out.append(it->second);
  out.push_back(':');
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, caller.line());
  out.append(digits, r.ptr);
}

std::string CallerSource(const std::source_location& caller) {
  std::string out;
  AppendCallerSource(out, caller);
  return out;
}

namespace {

struct RecordTag {};

// Storage for the shared_ptr control blocks of pooled records.
template <size_t Size, size_t Align>
struct alignas(Align) RawBlock {
  unsigned char bytes[Size];
};

template <class U>
struct BlockAllocator {
  using value_type = U;
  using Block = RawBlock<sizeof(U), alignof(U)>;
  BlockAllocator() = default;
  template <class V>
  BlockAllocator(const BlockAllocator<V>&) {}
  U* allocate(size_t n) {
    if (n != 1) return std::allocator<U>().allocate(n);
    Block* b = task::FreeList<Block, RecordTag>::Instance().Take();
    if (b == nullptr) b = new Block;
    return reinterpret_cast<U*>(b);
  }
  void deallocate(U* p, size_t n) {
    if (n != 1) return std::allocator<U>().deallocate(p, n);
    task::FreeList<Block, RecordTag>::Instance().Give(reinterpret_cast<Block*>(p));
  }
  template <class V>
  bool operator==(const BlockAllocator<V>&) const { return true; }
};

constexpr size_t kKeepCapacity = 4096;

void Trim(std::string& s) {
  if (s.capacity() > kKeepCapacity) {
    std::string().swap(s);
  } else {
    s.clear();
  }
}

struct RecordRecycler {
  void operator()(LogRecord* r) const {
    Trim(r->Msg);
    Trim(r->Source);
    Trim(r->Typestr);
    if (r->Buf.capacity() > kKeepCapacity) {
      std::vector<uint8_t>().swap(r->Buf);
    } else {
      r->Buf.clear();
    }
    r->Level = 0;
    r->Created = util::ZonedTime{};
    task::FreeList<LogRecord, RecordTag>::Instance().Give(r);
  }
};

}  // namespace

std::shared_ptr<LogRecord> NewPooledLogRecord() {
  LogRecord* r = task::FreeList<LogRecord, RecordTag>::Instance().Take();
  if (r == nullptr) r = new LogRecord();
  return std::shared_ptr<LogRecord>(r, RecordRecycler{}, BlockAllocator<LogRecord>{});
}

SafeLogger::SafeLogger(int max, OverflowPolicy policy) : maxcachenum(max), policy_(policy) {
  (void)defaultSkip;
}

SafeLogger::~SafeLogger() = default;

std::shared_ptr<SafeLogger> NewSafeLogger(int maxcachenum, OverflowPolicy policy) {
  auto logger = std::make_shared<SafeLogger>(maxcachenum, policy);
  logger->innerStart();
  return logger;
}

void SafeLogger::SetWarningClock(std::function<SteadyTime()> clock) {
  int expected = 0;
  while (!check_flag.compare_exchange_weak(expected, 1)) {
    expected = 0;
    std::this_thread::yield();
  }
  warn_clock_ = std::move(clock);
  check_flag.store(0);
}

void SafeLogger::AddWriter(std::shared_ptr<ILogWriter> writer) {
  if (writer) listener.Add(std::move(writer));
}

void SafeLogger::innerStart() {
  closeFlag.store(0);
  worker_running_.store(true);
  // Registered here, before the task exists, so a Close right after start waits.
  closeW.Add(1);
  std::shared_ptr<SafeLogger> self = shared_from_this();
  if (!util::StartTaskFunc([self] { self->worker(); })) {
    worker_running_.store(false);
    closeW.Done();
  }
}

// The overflow warning shows whole milliseconds: a coarse clock serves and
// costs a fraction of a precise one on every writer call.
using util::CoarseMonotonicNs;

void SafeLogger::setCurWrite(ILogWriter* w) {
  const uint32_t s = cur_seq_.load(std::memory_order_relaxed);
  cur_seq_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  cur_write.store(w, std::memory_order_relaxed);
  cur_write_start_t.store(CoarseMonotonicNs(), std::memory_order_relaxed);
  cur_seq_.store(s + 2, std::memory_order_release);
}

std::pair<ILogWriter*, int64_t> SafeLogger::curWrite() {
  for (;;) {
    const uint32_t s1 = cur_seq_.load(std::memory_order_acquire);
    if (s1 & 1) {
      std::this_thread::yield();
      continue;
    }
    ILogWriter* w = cur_write.load(std::memory_order_relaxed);
    const int64_t t = cur_write_start_t.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (cur_seq_.load(std::memory_order_relaxed) == s1) {
      return {w, w == nullptr ? 0 : (CoarseMonotonicNs() - t) / 1000000};
    }
  }
}

void SafeLogger::worker() {
  struct ExitGuard {
    SafeLogger* l;
    ~ExitGuard() { l->workerExit(); }
  } guard{this};

  std::vector<std::shared_ptr<ILogWriter>> writers;
  auto refresh = [&] {
    if (listener.Count() != writers.size()) writers = listener.Snapshot();
  };
  auto flushAll = [&] {
    for (const auto& w : writers) {
      setCurWrite(w.get());
      w->Flush();
    }
  };
  bool dirty = false;
  std::vector<Entry> batch;
  batch.reserve(task::SyncQueue<Entry>::kMaxBatch);
  bool ended = false;
  bool napped = false;
  try {
    while (!ended) {
      batch.clear();
      // A batch is taken under one lock; a small one keeps the queue limit honest.
      cachelist.PopBatch(batch, 64);
      if (batch.empty()) {
        if (dirty) {
          flushAll();
          dirty = false;
        }
        // A short nap first, so that records logged meanwhile go out together;
        // after a nap that brought nothing, sleep until a producer wakes us.
        const int32_t depth = napped ? kSleeping : kNapping;
        worker_sleeping_.store(depth);
        {
          std::unique_lock<std::mutex> lk(work_mu_);
          if (cachelist.Count() == 0) {
            if (depth == kNapping) {
              work_cv_.wait_for(lk, std::chrono::milliseconds(1));
            } else {
              work_cv_.wait(lk);
            }
          }
        }
        worker_sleeping_.store(kAwake);
        napped = depth == kNapping;
        continue;
      }
      napped = false;
      if (space_waiters_.load() > 0 && cachelist.Count() <= maxcachenum / 2) {
        std::lock_guard<std::mutex> lk(space_mu_);
        space_cv_.notify_all();
      }
      for (Entry& e : batch) {
        if (!e.rec) {
          if (e.flush_seq == 0) {
            ended = true;  // end marker: what follows it was logged after Close
            break;
          }
          refresh();
          flushAll();
          dirty = false;
          std::lock_guard<std::mutex> lk(flush_mu_);
          if (e.flush_seq > flushed_seq_) flushed_seq_ = e.flush_seq;
          flush_cv_.notify_all();
          continue;
        }
        refresh();
        for (const auto& w : writers) {
          setCurWrite(w.get());
          w->LogWrite(e.rec);
        }
        written_records_.fetch_add(1, std::memory_order_release);
        dirty = true;
      }
    }
  } catch (...) {
    // A writer's fault ends the worker, but what every writer holds still goes out.
    refresh();
    for (const auto& w : writers) {
      try {
        w->Close();
      } catch (...) {
      }
    }
    throw;
  }
  refresh();
  for (const auto& w : writers) {
    setCurWrite(w.get());
    w->Close();
  }
}

void SafeLogger::wakeWorker() {
  if (worker_sleeping_.load() == kAwake) return;
  std::lock_guard<std::mutex> lk(work_mu_);
  work_cv_.notify_one();
}

void SafeLogger::workerExit() {
  worker_running_.store(false);
  {
    std::lock_guard<std::mutex> lk(space_mu_);
    space_cv_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lk(flush_mu_);
    flush_cv_.notify_all();
  }
  closeW.Done();
}

void SafeLogger::Close() {
  int expected = 0;
  if (!closeFlag.compare_exchange_strong(expected, 1)) return;
  // The end marker goes behind everything queued so far; it is not held to the limit.
  cachelist.Push(Entry{});
  wakeWorker();
  closeW.Wait();
}

bool SafeLogger::WaitWritten(std::chrono::milliseconds max) {
  auto all_written = [this] { return written_records_.load() == queued_records_.load(); };
  if (!worker_running_.load()) return all_written();
  const uint64_t seq = flush_req_seq_.fetch_add(1) + 1;
  cachelist.Push(Entry{nullptr, seq});
  wakeWorker();
  const auto deadline = std::chrono::steady_clock::now() + max;
  std::unique_lock<std::mutex> lk(flush_mu_);
  while (flushed_seq_ < seq) {
    if (!worker_running_.load()) return all_written();
    if (flush_cv_.wait_until(lk, deadline) == std::cv_status::timeout) {
      return flushed_seq_ >= seq;
    }
  }
  return true;
}

void SafeLogger::Log(LogCall call, std::string_view type, std::string_view format,
                     std::span<const util::Value> values, const std::source_location& caller) {
  LogMsgf(type, LevelOf(call), caller, HasFormat(call) ? format : std::string_view(), values);
}

void SafeLogger::LogMsgf(std::string_view type, LogLevel level,
                         const std::source_location& caller, std::string_view format,
                         std::span<const util::Value> values) {
  std::shared_ptr<LogRecord> rec = NewPooledLogRecord();
  AppendCallerSource(rec->Source, caller);
  if (format.empty()) {
    rec->Msg = util::JoinValues(values);
  } else if (!values.empty()) {
    util::AppendSprintf(rec->Msg, format, values);
  } else {
    // Without values the format is not scanned: a "%" in it stays as it is.
    rec->Msg.assign(format);
  }
  rec->Created = NowLocalFast();
  rec->Level = level;
  rec->Typestr.assign(type);
  innerPushCache(std::move(rec));
}

bool SafeLogger::waitForRoom() {
  space_waiters_.fetch_add(1);
  wakeWorker();  // before our own lock: never two at once
  std::unique_lock<std::mutex> lk(space_mu_);
  bool room = false;
  for (;;) {
    if (cachelist.Count() < maxcachenum) {
      room = true;
      break;
    }
    if (!worker_running_.load()) break;
    // The worker wakes us once the queue is half empty; the timeout only covers a
    // wake-up that raced with our check.
    space_cv_.wait_for(lk, std::chrono::milliseconds(1));
  }
  space_waiters_.fetch_sub(1);
  return room;
}

void SafeLogger::innerPushCache(LogRecordPtr record) {
  int32_t n = cachelist.Count();
  bool room = maxcachenum <= 0 || n < maxcachenum;
  if (!room && policy_ == OverflowPolicy::Block && worker_running_.load()) {
    room = waitForRoom();
    if (!room) n = cachelist.Count();
  }
  if (room) {
    // Counted before it is visible to the worker, so written never passes queued.
    queued_records_.fetch_add(1);
    cachelist.Push(Entry{std::move(record), 0});
    // A napping worker wakes by itself within the nap, unless a burst fills the
    // queue faster than that; a sleeping one needs waking.
    const int32_t sleeping = worker_sleeping_.load();
    if (sleeping == kSleeping ||
        (sleeping == kNapping && n + 1 >= (maxcachenum > 0 ? maxcachenum / 2 : 512))) {
      wakeWorker();
    }
    return;
  }
  dropped_.fetch_add(1);
  warnOverflow(n);
}

void SafeLogger::warnOverflow(int32_t queued) {
  int expected = 0;
  if (!check_flag.compare_exchange_strong(expected, 1)) return;
  const SteadyTime now = warn_clock_ ? warn_clock_() : std::chrono::steady_clock::now();
  if (!warned_ || now - check_overload_output_t > kWarnPeriod) {
    const auto [writer, ms] = curWrite();
    const std::string who = writer != nullptr ? writer->Describe() : "none";
    util::WriteStderr(util::Sprintf(
        "[%s]日志堆积[%d]已经满了, 最大缓存数量[%d], 压入日志将被忽略, 当前日志执行:%v, 耗时:%d ms\n",
        NowString(), queued, maxcachenum, who, ms));
    check_overload_output_t = now;
    warned_ = true;
  }
  check_flag.store(0);
}

}  // namespace logging
