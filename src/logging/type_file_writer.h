// The writer that puts records into files, one file per log type. The file name
// is a pattern of "%" tokens (a date in it starts a new file each day); a file
// that reaches the size limit is closed, and before any file is opened an
// existing file of that name is moved aside into numbered backups .1 ... .100.
// Every open file is locked (locked_log_file.h): a file that another run holds
// is neither moved nor written; this run writes to a name of its own instead.
// The writing is done on a scheduler that all file writers share, with the
// writer and the type as group key: one type's records are written one at a
// time in arrival order, different types and writers in parallel, and the
// threads do not grow with the number of writers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "logging/log_format.h"
#include "logging/logger.h"
#include "task/multi_group_task.h"
#include "util/mutex.h"
#include "util/status.h"

namespace logging {

class LoggerTypeFileWriter;
struct LockedLogFile;

// The largest write buffer of a file; a larger cache size is taken as this.
constexpr int64_t kMaxFileCacheSize = int64_t{64} << 20;

// Bytes of text in the records one writer holds posted and not yet written;
// beyond it LogWrite waits, as it does at the group queue's record limit.
// Nothing is dropped and the order stays: this bounds memory only.
constexpr int64_t kMaxUnwrittenBytes = int64_t{256} << 10;

// The state of one type: its open file and write buffer. Only tasks of the
// type's group touch it, one at a time, so it needs no lock.
struct loggerTypeFileRec {
  std::atomic<int32_t> poolState{1};
  LoggerTypeFileWriter* owner = nullptr;
  std::string lastfilename;
  std::string typestr;
  int file = -1;
  std::string filePath;            // the file written to (or last tried), for messages
  std::string fileWriter;          // bytes not yet written to `file`
  std::vector<size_t> recordEnds;  // where each record in fileWriter ends
  size_t bufferSize = 4096;
  int64_t curr_file_size = 0;

  LogFormatter lineFmt;
  LogFormatter nameFmt;
  std::string nameBuf;
  std::string lineBuf;
  std::string groupKey;  // this type's group on the scheduler

  // Writes the log record that the task carries.
  void onTaskLogRec(task::MultiGroupTaskRec& task);
  // Makes sure the right file is open for `record`.
  util::Status checkFile(const LogRecord& record);
  // Flushes and closes the open file, if any.
  void closeFile();
  // Writes out the buffer. A failure is reported as an output failure with the
  // records it lost.
  util::Status flush();
  // Appends one line through the buffer; a failure is reported as flush does,
  // the line counted among the lost.
  util::Status write(std::string_view line);
};

class LoggerTypeFileWriter : public ILogWriter {
 public:
  // Use NewLoggerTypeFileWriter.
  LoggerTypeFileWriter();
  ~LoggerTypeFileWriter() override;
  LoggerTypeFileWriter(const LoggerTypeFileWriter&) = delete;
  LoggerTypeFileWriter& operator=(const LoggerTypeFileWriter&) = delete;

  // Splits the configured file name into the name pattern and its extension.
  void ConfigFileFormat(std::string_view filename);
  // Settings; use them before records flow.
  void SetMsgFormat(std::string_view pattern) { format = std::string(pattern); }
  void SetLvlFilter(LogLevel level, LogOp op) {
    logLvl = level;
    logLvlOp = op;
  }
  void ConfigMaxFileSize(int64_t size) { max_file_size = size; }
  void ConfigFileCacheSize(int64_t size) { cache_size = size; }

  // Posts the record to its type's group. While that group's queue is full the
  // caller waits; only a stopped writer refuses, and says so on standard error.
  void LogWrite(const LogRecordPtr& record) override;
  // Writes every record already posted, then flushes and closes every file.
  void Close() override;
  std::string Describe() const override;

  const std::string& FileNameFormat() const { return filenamefmt; }
  const std::string& FileExt() const { return fileext; }
  const std::string& Format() const { return format; }
  LogLevel Level() const { return logLvl; }
  LogOp Op() const { return logLvlOp; }
  int64_t MaxFileSize() const { return max_file_size; }
  int64_t CacheSize() const { return cache_size; }
  task::MultiGroupTask& Scheduler() { return *taskWorker; }
  // The group key of `type`'s records on Scheduler().
  std::string GroupKey(std::string_view type) const;

 private:
  friend struct loggerTypeFileRec;
  friend std::shared_ptr<LoggerTypeFileWriter> NewLoggerTypeFileWriter(
      std::string_view, std::shared_ptr<task::MultiGroupTask>);

  // Records posted and not yet written, so that Close waits for this writer's
  // records only, and the bytes they hold, so that a disk slower than the
  // analysis holds the logger back instead of letting records pile up in
  // memory. Shared with the posted tasks, which may end after the writer.
  struct Pending {
    util::Mutex mu;
    util::CondVar cv;
    int64_t n GUARDED_BY(mu) = 0;
    int64_t bytes GUARDED_BY(mu) = 0;
    int32_t waiting GUARDED_BY(mu) = 0;
    // Counts a record of `size` bytes in; waits first while others hold the budget.
    void Add(int64_t size) EXCLUDES(mu);
    void Done(int64_t size) EXCLUDES(mu);
    void WaitZero() EXCLUDES(mu);
  };

  loggerTypeFileRec* checkGetFileRec(const std::string& type);
  // True once a file of the name `full` was held by another run: from then on
  // this writer keeps to its own name for it, so one run's lines stay together.
  bool divertedFrom(const std::string& full);
  // Says on standard error, once per name, that `opened` is not the file `full`
  // (another run holds that) or that it could not be locked.
  void noteOpened(const std::string& full, const LockedLogFile& opened);
  loggerTypeFileRec* newRec();
  void giveBack(loggerTypeFileRec* rec);

  mutable util::SharedMutex map_mu_;
  std::unordered_map<std::string, loggerTypeFileRec*> typeMap GUARDED_BY(map_mu_);
  std::string filenamefmt;
  std::string fileext;
  std::shared_ptr<task::MultiGroupTask> taskWorker;
  std::string keyPrefix_;  // unique among the writers
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
  std::string format = "[%D %T] [%L] %M (%S)\r\n";
  LogLevel logLvl = 0;
  LogOp logLvlOp = kOpAll;
  int64_t max_file_size = 0;
  int64_t cache_size = 0;

  // Every type record ever made, and the free ones among them.
  util::Mutex pool_mu_;
  std::vector<std::unique_ptr<loggerTypeFileRec>> recs_ GUARDED_BY(pool_mu_);
  std::vector<loggerTypeFileRec*> freeRecs_ GUARDED_BY(pool_mu_);
  std::atomic<bool> closed_{false};

  util::Mutex told_mu_;
  std::unordered_set<std::string> diverted_ GUARDED_BY(told_mu_);
  std::unordered_set<std::string> unlocked_ GUARDED_BY(told_mu_);
};

// A writer for `filename` (a name pattern with extension) with the pattern
// "[%D %T] [%L] %M (%S)\r\n", passing every level, without size limit, flushing
// after every record. It writes on `scheduler` (which must be started), by
// default on FileWritersScheduler().
std::shared_ptr<LoggerTypeFileWriter> NewLoggerTypeFileWriter(
    std::string_view filename, std::shared_ptr<task::MultiGroupTask> scheduler = nullptr);

// The scheduler that every file writer shares: made and started on first use,
// never stopped, with kFileWritersMinWork to kFileWritersMaxWork workers.
std::shared_ptr<task::MultiGroupTask> FileWritersScheduler();
constexpr int32_t kFileWritersMinWork = 10;
constexpr int32_t kFileWritersMaxWork = 16;

// Moves an existing `path` aside: path.99 ... path.1 each move up by one
// (path.100 is replaced), then path becomes path.1. Only a regular file is
// moved: anything else at `path` is IOError, as is a failed rename (with the
// text said on standard error).
util::Status CheckRotateFile(const std::string& path);

}  // namespace logging
