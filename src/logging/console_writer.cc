#include "logging/console_writer.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "logging/output_failures.h"
#include "util/mutex.h"
#include "util/platform.h"
#include "util/stop_flag.h"

namespace logging {

namespace {
std::atomic<bool> g_stdout_closed_at_start{false};
std::atomic<int> g_console_fd{1};
}  // namespace

void SetStdoutClosedAtStart(bool closed) { g_stdout_closed_at_start.store(closed); }
bool StdoutClosedAtStart() { return g_stdout_closed_at_start.load(); }
void SetConsoleFd(int fd) { g_console_fd.store(fd); }
int LoggerConsoleWriter::ConsoleFd() { return g_console_fd.load(); }

// The buffer of one descriptor, shared by its console writers. The lock is only
// ever contended when writers on several threads share a descriptor (tests).
class ConsoleOutput {
 public:
  explicit ConsoleOutput(int fd) : fd_(fd) { buf_.reserve(LoggerConsoleWriter::kFlushAt + 4096); }
  ~ConsoleOutput() { Flush(); }

  // The shared output of `fd`, made on first use.
  static std::shared_ptr<ConsoleOutput> Of(int fd) {
    static util::Mutex mu;
    static std::map<int, std::weak_ptr<ConsoleOutput>>* const outputs =
        new std::map<int, std::weak_ptr<ConsoleOutput>>();
    util::MutexLock lk(mu);
    std::weak_ptr<ConsoleOutput>& slot = (*outputs)[fd];
    std::shared_ptr<ConsoleOutput> out = slot.lock();
    if (!out) {
      out = std::make_shared<ConsoleOutput>(fd);
      slot = out;
    }
    return out;
  }

  void Append(LogFormatter& formatter, const LogRecord& record) {
    util::MutexLock lk(mu_);
    const size_t from = buf_.size();
    formatter.Append(buf_, record);
    TagStreamLines(buf_, from, record);
    ends_.push_back(buf_.size());
    if (buf_.size() >= LoggerConsoleWriter::kFlushAt) flushLocked();
  }

  void Flush() {
    util::MutexLock lk(mu_);
    flushLocked();
  }

 private:
  std::string name() const {
    if (fd_ == 1) return "standard output";
    if (fd_ == 2) return "standard error";
    return "descriptor " + std::to_string(fd_);
  }

  void flushLocked() REQUIRES(mu_) {
    if (buf_.empty()) return;
    size_t written = 0;
    std::string reason;
    if (fd_ == 1 && g_stdout_closed_at_start.load()) {
      reason = "it was closed when the program started";
    } else {
      reason = util::WriteAllFdReport(fd_, buf_, written).message();
    }
    if (!reason.empty()) {
      // Records not wholly written are lost; a cut record counts as lost.
      uint64_t lost = 0;
      for (size_t end : ends_) lost += end > written ? 1 : 0;
      NoteOutputFailure(name(), reason, lost);
      // Nobody reads the report any more: reading on would only lose its lines.
      if (reason == std::strerror(EPIPE)) util::RequestStop(util::kStopOutputGone);
    }
    buf_.clear();
    ends_.clear();
  }

  const int fd_;
  util::Mutex mu_;
  std::string buf_ GUARDED_BY(mu_);
  std::vector<size_t> ends_ GUARDED_BY(mu_);  // where each buffered record ends
};

LoggerConsoleWriter::LoggerConsoleWriter(int fd)
    : formatter_("[%d %t] [%L] %M (%s)\r\n"), out_(ConsoleOutput::Of(fd)) {
  (void)curr_file_size;
}

LoggerConsoleWriter::~LoggerConsoleWriter() { Flush(); }

void LoggerConsoleWriter::SetMsgFormat(std::string_view format) { formatter_.SetPattern(format); }

void LoggerConsoleWriter::SetLvlFilter(LogLevel level, LogOp op) {
  logLvl = level;
  logLvlOp = op;
}

void LoggerConsoleWriter::LogWrite(const LogRecordPtr& record) {
  if (!record || !IsFilter(logLvl, logLvlOp, *record)) return;
  if (formatter_.Pattern().empty()) return;
  out_->Append(formatter_, *record);
}

void LoggerConsoleWriter::Flush() { out_->Flush(); }

void LoggerConsoleWriter::Close() { Flush(); }

std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter() {
  return std::make_shared<LoggerConsoleWriter>();
}

}  // namespace logging
