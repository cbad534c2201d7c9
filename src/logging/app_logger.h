// The application logger: the one SafeLogger of the program, installed in
// AppLogger at start-up.
#pragma once

#include <memory>

#include "logging/safe_logger.h"

namespace logging {

// Queue limit of the application logger.
constexpr int kAppLoggerQueue = 1024;
// Pattern of its console writer when nothing configures the writers.
constexpr const char* kAppConsolePattern = "[%D %T] [%L] %M (%s)\r\n";

// Builds the application logger, installs it with SetLogger and returns it. A
// full queue makes the caller wait (the report must not lose lines). The logger
// lives until the process ends; close it with Close() at shutdown. Call once.
std::shared_ptr<SafeLogger> CreateAppLogger();

// Adds the writers used when no configuration file is found: one console
// writer with kAppConsolePattern that passes every level.
void AddDefaultAppWriters(SafeLogger& logger);

}  // namespace logging
