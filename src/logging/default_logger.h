// The logger that holds `AppLogger` until the application logger is installed:
// each message goes at once, as one line, to standard error.
#pragma once

#include "logging/logger.h"

namespace logging {

class DefaultLogger : public ILogger {
 public:
  void Close() override {}
  bool WaitWritten(std::chrono::milliseconds) override { return true; }
  void Log(LogCall call, std::string_view type, std::string_view format,
           std::span<const util::Value> values, const std::source_location& caller) override;

  // The whole line that Log writes (without writing it); for tests.
  static std::string FormatLine(LogCall call, std::string_view format,
                                std::span<const util::Value> values,
                                const std::source_location& caller, const util::CivilTime& now);
};

// "[file:%.4d]" of the caller: base name of the source file, line zero-padded to
// four digits; empty when nothing is known of the caller.
std::string getSrc(const std::source_location& caller);

// Base name of a slash-separated path: trailing slashes removed; "/" for a path
// of slashes only, "." for an empty path.
std::string_view PathBase(std::string_view path);

}  // namespace logging
