// The application logger: the one SafeLogger of the program, installed in
// AppLogger at start-up.
#pragma once

#include <memory>
#include <string>

#include "logging/safe_logger.h"

namespace logging {

// Queue limit of the application logger.
constexpr int kAppLoggerQueue = 1024;
// Pattern of its console writer when nothing configures the writers.
constexpr const char* kAppConsolePattern = "[%D %T] [%L] %M (%s)\r\n";

// Name of the logging configuration file.
constexpr const char* kLogXmlName = "log.xml";

// The configuration to use: log.xml in `programDir` when it exists, else
// log.xml in the working directory when it exists, else "".
std::string FindLogXml(const std::string& programDir);

// Builds the application logger, installs it with SetLogger and returns it. Its
// writers come from the configuration FindLogXml finds for the program's
// directory; without one, or when it cannot be opened, read or parsed, or gives
// no writer at all (the reason goes to standard error), the default writers. A full queue makes the
// caller wait (the report must not lose lines). The logger lives until the
// process ends; close it with Close() at shutdown. Call once.
std::shared_ptr<SafeLogger> CreateAppLogger();

// Adds the writers used when no configuration is found or readable: one console
// writer with kAppConsolePattern that passes every level.
void AddDefaultAppWriters(SafeLogger& logger);

}  // namespace logging
