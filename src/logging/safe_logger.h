// The asynchronous logger; AppLogger() is one of these (app_logger.h). How the
// pieces fit:
//  - A thread that logs builds its record itself (Log/LogMsgf): a record from
//    the pool (record_pool.h), the caller's place (caller_source.h), the message
//    formatted. It pushes the record into `queue_`, a task::BoundedChannel of
//    Entry; a full queue makes it wait (Block) or drop the record (Drop).
//  - One worker task (safe_logger_worker.cc) pops entries in batches and hands
//    each record, in queue order, to every writer (console_writer.h,
//    type_file_writer.h). The logger owns the writers; only the worker writes
//    through them, flushes them once the queue has stayed empty for a
//    millisecond (then sleeps until an entry comes) and closes them when it
//    ends. A record's tail (LogText) is appended by the worker before any
//    writer sees the record, or by the caller when the worker is behind; from
//    then on the record is immutable, and a writer that passes it on to tasks
//    of its own shares it by pointer.
//  - WaitWritten and Close travel the same queue as Flush and End entries, so
//    they take effect after every record queued before them.
//  - Locks: the queue's own, writers_mu_ for the list of writers, cur_mu_ for
//    which writer the worker is calling (none of them held while a writer
//    runs), flush_mu_ for the answer to WaitWritten, warn_mu_ for the overflow
//    warning. Counters and the worker's state are atomics.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/logger.h"
#include "task/bounded_channel.h"
#include "task/wait_group.h"
#include "util/mutex.h"

namespace logging {

// What a caller whose record finds the queue full gets.
enum class OverflowPolicy : uint8_t {
  // The record is dropped; a warning goes to standard error at most every 120 s.
  Drop,
  // The caller waits until there is room, so a fast producer slows down to the
  // speed of the output instead of losing lines. Once the worker no longer runs
  // (after Close, or after a writer's fault ended it) this falls back to Drop.
  Block,
};

class SafeLogger : public ILogger, public std::enable_shared_from_this<SafeLogger> {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  // Use NewSafeLogger: the worker needs a shared owner.
  SafeLogger(int maxcachenum, OverflowPolicy policy);
  ~SafeLogger() override;
  SafeLogger(const SafeLogger&) = delete;
  SafeLogger& operator=(const SafeLogger&) = delete;

  // Appends a writer; the logger owns it from now on and closes it when its
  // worker ends. Add writers before the first record is logged.
  void AddWriter(std::shared_ptr<ILogWriter> writer) EXCLUDES(writers_mu_);

  // Lets the worker write every record queued before the call, closes the
  // writers and returns once the worker has ended. A second Close returns at once.
  void Close() override;

  // Waits, at most `max`, until every record queued before the call has been
  // handed to the writers and they have flushed. True iff that happened; false at
  // once when the worker no longer runs and records are left unwritten.
  bool WaitWritten(std::chrono::milliseconds max) override;

  void Log(LogCall call, std::string_view type, std::string_view format,
           std::span<const util::Value> values, const std::source_location& caller) override;

  // Appends the tail at once while more than half the queue's limit is
  // waiting (the worker is behind), and leaves it to the worker otherwise: so
  // the two threads share the making of the long lines, and a caller that
  // would wait for room works instead.
  void LogText(LogCall call, std::string_view type, std::string& text, DeferredTextPtr tail,
               const std::source_location& caller) override;

  // Builds the record of one call and queues it.
  void LogMsgf(std::string_view type, LogLevel level, const std::source_location& caller,
               std::string_view format, std::span<const util::Value> values);

  // Records dropped so far because the queue was full.
  uint64_t Dropped() const { return dropped_.load(); }
  // Records queued but not (yet) handed to the writers.
  uint64_t Unwritten() const { return queued_records_.load() - written_records_.load(); }
  // Entries waiting in the queue.
  int32_t Queued() const { return static_cast<int32_t>(queue_.Size()); }
  // True while the worker task runs.
  bool WorkerRunning() const { return worker_running_.load(); }
  OverflowPolicy Policy() const { return policy_; }

  // The clock of the 120-s warning rule; tests replace it to step over the period.
  void SetWarningClock(std::function<SteadyTime()> clock);

  static constexpr std::chrono::seconds kWarnPeriod{120};

 private:
  friend std::shared_ptr<SafeLogger> NewSafeLogger(int, OverflowPolicy);

  struct Entry {
    enum class Kind : uint8_t {
      Record,
      // WaitWritten's request: flush the writers, then answer with flush_seq.
      Flush,
      // Close's: the worker ends; what follows it was logged after Close.
      End,
    };
    Kind kind = Kind::Record;
    // Not yet const: the worker completes its tail.
    std::shared_ptr<LogRecord> rec;
    uint64_t flush_seq = 0;
  };

  // Run on the caller's thread: a pooled record with the caller's place; its
  // time, level and type set, then queued.
  std::shared_ptr<LogRecord> newRecord(const std::source_location& caller);
  void queueRecord(std::shared_ptr<LogRecord> rec, LogLevel level, std::string_view type);
  void innerPushCache(std::shared_ptr<LogRecord> record);
  void innerStart();
  void warnOverflow() EXCLUDES(warn_mu_);
  // Run by the worker task (safe_logger_worker.cc).
  void worker();
  void workerExit() EXCLUDES(flush_mu_);
  void answerFlush(uint64_t seq) EXCLUDES(flush_mu_);
  // Replaces `writers` by the current list when writers were added since.
  void takeNewWriters(std::vector<std::shared_ptr<ILogWriter>>& writers) EXCLUDES(writers_mu_);
  void setCurWrite(ILogWriter* w) EXCLUDES(cur_mu_);
  // The writer being called (nullptr before the first call) and the ms since.
  std::pair<ILogWriter*, int64_t> curWrite() EXCLUDES(cur_mu_);

  // The 120-s rule of the overflow warning. Callers that find it taken skip the
  // warning rather than wait.
  util::Mutex warn_mu_;
  SteadyTime check_overload_output_t GUARDED_BY(warn_mu_) = SteadyTime();
  bool warned_ GUARDED_BY(warn_mu_) = false;
  std::function<SteadyTime()> warn_clock_ GUARDED_BY(warn_mu_);
  // The writer being called and since when (monotonic ns), for the overflow warning.
  util::Mutex cur_mu_;
  ILogWriter* cur_write GUARDED_BY(cur_mu_) = nullptr;
  int64_t cur_write_start_t GUARDED_BY(cur_mu_) = 0;
  // The caller's place is captured at the call site, so there are no call
  // levels to skip; kept at its customary value.
  int defaultSkip = 1;
  const int maxcachenum;
  // Records waiting beyond which LogText makes a tail itself.
  const uint64_t tail_here_above_;
  // Records are held to maxcachenum; Flush and End entries pass it, but count
  // against it while queued.
  task::BoundedChannel<Entry> queue_;
  util::Mutex writers_mu_;
  std::vector<std::shared_ptr<ILogWriter>> writers_ GUARDED_BY(writers_mu_);
  // Writers were added since the worker last took the list.
  bool writers_added_ GUARDED_BY(writers_mu_) = false;
  std::atomic<int32_t> closeFlag{0};
  task::WaitGroup closeW;

  const OverflowPolicy policy_;
  std::atomic<bool> worker_running_{false};
  std::atomic<uint64_t> dropped_{0};
  alignas(64) std::atomic<uint64_t> queued_records_{0};
  alignas(64) std::atomic<uint64_t> written_records_{0};

  // Flush requests of WaitWritten and the worker's answer.
  std::atomic<uint64_t> flush_req_seq_{0};
  util::Mutex flush_mu_;
  util::CondVar flush_cv_;
  uint64_t flushed_seq_ GUARDED_BY(flush_mu_) = 0;
};

// A logger with queue limit `maxcachenum` (0 or less: no limit) whose worker is
// already running.
std::shared_ptr<SafeLogger> NewSafeLogger(int maxcachenum,
                                          OverflowPolicy policy = OverflowPolicy::Drop);

}  // namespace logging
