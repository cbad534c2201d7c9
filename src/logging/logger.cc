#include "logging/logger.h"

#include <atomic>

#include "logging/default_logger.h"

namespace logging {

std::string_view LevelName(LogLevel level) {
  static constexpr std::string_view kNames[] = {"LV0",  "LV1",  "DEBG", "TRAC",
                                                "INFO", "WARN", "EROR", "LogLV7"};
  if (level < 0 || level > 7) return "";
  return kNames[level];
}

bool IsFilter(LogLevel writerLevel, LogOp op, const LogRecord& record) {
  switch (op) {
    case kOpEq:
      return record.Level == writerLevel;
    case kOpGe:
      return record.Level >= writerLevel;
    case kOpLe:
      return record.Level <= writerLevel;
    default:
      return true;
  }
}

LogLevel LevelOf(LogCall call) {
  switch (call) {
    case LogCall::Debug:
    case LogCall::DebugTypef:
    case LogCall::Debugf:
      return kLevelDebug;
    case LogCall::Err:
    case LogCall::ErrTypef:
    case LogCall::Errf:
      return kLevelError;
    case LogCall::Info:
    case LogCall::InfoTypef:
    case LogCall::Infof:
      return kLevelInfo;
    case LogCall::Warn:
    case LogCall::WarnTypef:
    case LogCall::Warnf:
      return kLevelWarn;
  }
  return kLevelInfo;
}

bool HasFormat(LogCall call) {
  return !(call == LogCall::Debug || call == LogCall::Err || call == LogCall::Info ||
           call == LogCall::Warn);
}

namespace {
ILogger* DefaultInstance() {
  // Never destroyed: background threads may log until the process ends.
  static ILogger* const instance = new DefaultLogger();
  return instance;
}
std::atomic<ILogger*> g_app_logger{nullptr};
}  // namespace

ILogger& AppLogger() {
  ILogger* l = g_app_logger.load(std::memory_order_acquire);
  return l != nullptr ? *l : *DefaultInstance();
}

void TagStreamLines(std::string& out, size_t from, const LogRecord& record) {
  if (record.Stream.empty() || from >= out.size()) return;
  const std::string tag = "[" + record.Stream + "] ";
  std::string tagged;
  tagged.reserve(out.size() - from + tag.size() * 4);
  tagged += tag;
  for (size_t i = from; i < out.size(); ++i) {
    tagged += out[i];
    if (out[i] == '\n' && i + 1 < out.size()) tagged += tag;
  }
  out.replace(from, std::string::npos, tagged);
}

void SetLogger(ILogger* logger) { g_app_logger.store(logger, std::memory_order_release); }

}  // namespace logging
