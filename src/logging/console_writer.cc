#include "logging/console_writer.h"

#include "util/platform.h"

namespace logging {

LoggerConsoleWriter::LoggerConsoleWriter(int fd)
    : formatter_("[%d %t] [%L] %M (%s)\r\n"), fd_(fd) {
  buf_.reserve(kFlushAt + 4096);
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
  formatter_.Append(buf_, *record);
  if (buf_.size() >= kFlushAt) Flush();
}

void LoggerConsoleWriter::Flush() {
  // A failed console write is dropped, as the console always did.
  if (!buf_.empty()) (void)util::WriteAllFd(fd_, buf_);
  buf_.clear();
}

void LoggerConsoleWriter::Close() { Flush(); }

std::shared_ptr<LoggerConsoleWriter> NewLoggerConsoleWriter() {
  return std::make_shared<LoggerConsoleWriter>();
}

}  // namespace logging
