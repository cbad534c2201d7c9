// The writer that prints records on standard output by its pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "logging/log_format.h"
#include "logging/logger.h"

namespace logging {

class ConsoleOutput;

// Output is buffered, whole records only, and goes out when the buffer fills,
// on Flush (the logger calls it when its queue runs empty) and on Close, so a
// record is never split between two writes of this writer and none is lost.
// Every console writer of one descriptor shares one buffer, so two of them
// print record by record in order, as unbuffered writers would. A failed write
// is reported (see output_failures.h) with the number of records it lost.
// Only the logger's worker calls it; configure it before records flow.
class LoggerConsoleWriter : public ILogWriter {
 public:
  // Writes to `fd` (the console descriptor, standard output unless
  // SetConsoleFd said otherwise, or what a test or a benchmark asks for).
  explicit LoggerConsoleWriter(int fd = ConsoleFd());
  static int ConsoleFd();
  ~LoggerConsoleWriter() override;

  void SetMsgFormat(std::string_view format);
  void SetLvlFilter(LogLevel level, LogOp op);

  void LogWrite(const LogRecordPtr& record) override;
  void Flush() override;
  void Close() override;
  std::string Describe() const override { return "LoggerConsoleWriter"; }

  const std::string& Format() const { return formatter_.Pattern(); }

  // Buffered bytes beyond which a write goes out at once.
  static constexpr size_t kFlushAt = 256 * 1024;

 private:
  LogFormatter formatter_;  // holds `format`
  LogLevel logLvl = 0;
  LogOp logLvlOp = kOpAll;
  int64_t curr_file_size = 0;  // unused by the console; kept with the file writer's shape
  std::shared_ptr<ConsoleOutput> out_;
};

// A console writer with the pattern "[%d %t] [%L] %M (%s)\r\n" that passes every level.
std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter();

// Standard output was closed when the program started (and now leads to the null
// device): every record meant for it counts as lost. Set before records flow.
void SetStdoutClosedAtStart(bool closed);
bool StdoutClosedAtStart();

// The descriptor of the console writers made from now on (standard output
// unless standard output carries something else, such as JSON lines). Set
// before the application logger is made.
void SetConsoleFd(int fd);

}  // namespace logging
