// A logger for tests that keeps every message in memory, in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "util/sprintf.h"

namespace testsupport {

struct Captured {
  logging::LogLevel level;
  std::string type;
  std::string msg;
};

class CaptureLogger : public logging::ILogger {
 public:
  void Close() override {}
  bool WaitWritten(std::chrono::milliseconds) override { return true; }
  void Log(logging::LogCall call, std::string_view type, std::string_view format,
           std::span<const util::Value> values, const std::source_location&) override {
    std::string msg = logging::HasFormat(call)
                          ? (values.empty() ? std::string(format) : util::SprintfV(format, values))
                          : util::JoinValues(values);
    std::lock_guard<std::mutex> g(mu_);
    lines_.push_back({logging::LevelOf(call), std::string(type), std::move(msg)});
  }
  std::vector<Captured> Take() {
    std::lock_guard<std::mutex> g(mu_);
    return std::move(lines_);
  }

 private:
  std::mutex mu_;
  std::vector<Captured> lines_;
};

// Installs a CaptureLogger for the life of the scope.
class ScopedCapture {
 public:
  ScopedCapture() { logging::SetLogger(&logger_); }
  ~ScopedCapture() { logging::SetLogger(nullptr); }
  CaptureLogger& logger() { return logger_; }

 private:
  CaptureLogger logger_;
};

}  // namespace testsupport
