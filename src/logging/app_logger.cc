#include "logging/app_logger.h"

#include "logging/console_writer.h"

namespace logging {

void AddDefaultAppWriters(SafeLogger& logger) {
  auto console = NewLoggerConsoleWriter();
  console->SetMsgFormat(kAppConsolePattern);
  logger.AddWriter(std::move(console));
}

std::shared_ptr<SafeLogger> CreateAppLogger() {
  // Kept alive for the whole process: background tasks may log until exit.
  static std::shared_ptr<SafeLogger>* const keep = new std::shared_ptr<SafeLogger>();
  auto logger = NewSafeLogger(kAppLoggerQueue, OverflowPolicy::Block);
  *keep = logger;
  // The writers from a log.xml beside the program or in the working directory
  // take the place of the default ones here once that configuration exists.
  AddDefaultAppWriters(*logger);
  // Installed only once it has its writers, so no early record goes nowhere.
  SetLogger(logger.get());
  return logger;
}

}  // namespace logging
