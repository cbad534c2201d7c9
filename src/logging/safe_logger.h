// The asynchronous logger. A caller's thread only builds the record and queues
// it; one worker task hands the records, in order, to every writer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/logger.h"
#include "task/safe_list.h"
#include "task/sync_queue.h"
#include "task/wait_group.h"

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
  void AddWriter(std::shared_ptr<ILogWriter> writer);

  // Lets the worker write every record queued before the call, closes the
  // writers and returns once the worker has ended. A second Close returns at once.
  void Close() override;

  // Waits, at most `max`, until every record queued before the call has been
  // handed to the writers and they have flushed. True iff that happened; false at
  // once when the worker no longer runs and records are left unwritten.
  bool WaitWritten(std::chrono::milliseconds max) override;

  void Log(LogCall call, std::string_view type, std::string_view format,
           std::span<const util::Value> values, const std::source_location& caller) override;

  // Builds the record of one call and queues it.
  void LogMsgf(std::string_view type, LogLevel level, const std::source_location& caller,
               std::string_view format, std::span<const util::Value> values);

  // Records dropped so far because the queue was full.
  uint64_t Dropped() const { return dropped_.load(); }
  // Records queued but not (yet) handed to the writers.
  uint64_t Unwritten() const { return queued_records_.load() - written_records_.load(); }
  // Entries waiting in the queue.
  int32_t Queued() const { return cachelist.Count(); }
  // True while the worker task runs.
  bool WorkerRunning() const { return worker_running_.load(); }
  OverflowPolicy Policy() const { return policy_; }

  // The clock of the 120-s warning rule; tests replace it to step over the period.
  void SetWarningClock(std::function<SteadyTime()> clock);

  static constexpr std::chrono::seconds kWarnPeriod{120};

 private:
  friend std::shared_ptr<SafeLogger> NewSafeLogger(int, OverflowPolicy);

  // One queue entry: a record, or (no record) the end marker when flush_seq is
  // 0 and a flush request otherwise.
  struct Entry {
    LogRecordPtr rec;
    uint64_t flush_seq = 0;
  };

  void innerPushCache(LogRecordPtr record);
  void innerStart();
  void worker();
  void workerExit();
  bool waitForRoom();
  void warnOverflow(int32_t queued);
  void setCurWrite(ILogWriter* w);
  // The writer being called (nullptr before the first call) and the ms since.
  std::pair<ILogWriter*, int64_t> curWrite();
  void wakeWorker();

  std::atomic<int32_t> check_flag{0};
  SteadyTime check_overload_output_t{};  // guarded by check_flag
  bool warned_ = false;                  // guarded by check_flag
  // The writer being called and since when (monotonic ns), written by the worker
  // and read as a consistent pair through a sequence count.
  std::atomic<uint32_t> cur_seq_{0};
  std::atomic<ILogWriter*> cur_write{nullptr};
  std::atomic<int64_t> cur_write_start_t{0};
  // The caller's place is captured at the call site, so there are no call
  // levels to skip; kept at its customary value.
  int defaultSkip = 1;
  const int maxcachenum;
  task::SyncQueue<Entry> cachelist;
  task::SafeList<std::shared_ptr<ILogWriter>> listener;
  std::atomic<int32_t> closeFlag{0};
  task::WaitGroup closeW;

  const OverflowPolicy policy_;
  std::atomic<bool> worker_running_{false};
  std::atomic<uint64_t> dropped_{0};
  alignas(64) std::atomic<uint64_t> queued_records_{0};
  alignas(64) std::atomic<uint64_t> written_records_{0};

  // The worker, with an empty queue, naps 1 ms and then, if still idle, sleeps
  // until woken. Producers wake a sleeping worker at once and cut a nap short
  // only when the queue fills past half or they are about to wait, so the common
  // path pays one atomic load.
  static constexpr int32_t kAwake = 0, kNapping = 1, kSleeping = 2;
  std::atomic<int32_t> worker_sleeping_{kAwake};
  std::mutex work_mu_;
  std::condition_variable work_cv_;

  // Callers blocked on a full queue.
  std::mutex space_mu_;
  std::condition_variable space_cv_;
  std::atomic<int32_t> space_waiters_{0};

  // Flush requests of WaitWritten.
  std::atomic<uint64_t> flush_req_seq_{0};
  std::mutex flush_mu_;
  std::condition_variable flush_cv_;
  uint64_t flushed_seq_ = 0;  // guarded by flush_mu_

  std::function<SteadyTime()> warn_clock_;  // guarded by check_flag
};

// A logger with queue limit `maxcachenum` (0 or less: no limit) whose worker is
// already running.
std::shared_ptr<SafeLogger> NewSafeLogger(int maxcachenum,
                                          OverflowPolicy policy = OverflowPolicy::Drop);

// The caller's fully qualified function name, without return type, parameter
// list or template bindings, from a compiler's function signature text:
// "void gnss::A::doPrint(int) const" gives "gnss::A::doPrint"; a lambda inside it
// gives "gnss::A::doPrint::<lambda>".
std::string QualifiedFunctionName(std::string_view signature);

// "<qualified function name>:<line>", or "" when nothing is known of the caller.
std::string CallerSource(const std::source_location& caller);
void AppendCallerSource(std::string& out, const std::source_location& caller);

// A record to fill, from a pool: its texts keep their capacity from earlier use,
// and it goes back to the pool when the last holder lets go.
std::shared_ptr<LogRecord> NewPooledLogRecord();

}  // namespace logging
