// The writer that prints records on standard output by its pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "logging/log_format.h"
#include "logging/logger.h"

namespace logging {

// Output is buffered, whole records only, and goes out when the buffer fills,
// on Flush (the logger calls it when its queue runs empty) and on Close, so a
// record is never split between two writes of this writer and none is lost.
// Only the logger's worker calls it; configure it before records flow.
class LoggerConsoleWriter : public ILogWriter {
 public:
  // Writes to `fd` (standard output unless a test or a benchmark says otherwise).
  explicit LoggerConsoleWriter(int fd = 1);
  ~LoggerConsoleWriter() override;

  void SetMsgFormat(std::string_view format);
  void SetLvlFilter(LogLevel level, LogOp op);

  void LogWrite(const LogRecordPtr& record) override;
  void Flush() override;
  void Close() override;
  std::string Describe() const override { return "LoggerConsoleWriter"; }

  const std::string& Format() const { return formatter_.Pattern(); }

  // Buffered bytes beyond which a write goes out at once.
  static constexpr size_t kFlushAt = 64 * 1024;

 private:
  LogFormatter formatter_;  // holds `format`
  LogLevel logLvl = 0;
  LogOp logLvlOp = kOpAll;
  int64_t curr_file_size = 0;  // unused by the console; kept with the file writer's shape
  int fd_;
  std::string buf_;
};

// A console writer with the pattern "[%d %t] [%L] %M (%s)\r\n" that passes every level.
std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter();

}  // namespace logging
