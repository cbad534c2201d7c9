// A logger for tests that keeps every message in memory, in order. A format
// is expanded as the tool's logger does: with no values it is not scanned, so a
// "%" in it stays as it is.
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
  // What was logged so far; Take also forgets it.
  std::vector<Captured> Lines() {
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
  }
  std::vector<Captured> Take() {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Captured> out;
    out.swap(lines_);
    return out;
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
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;
  CaptureLogger& logger() { return logger_; }
  std::vector<Captured> Lines() { return logger_.Lines(); }
  std::vector<Captured> Take() { return logger_.Take(); }

 private:
  CaptureLogger logger_;
};

}  // namespace testsupport
