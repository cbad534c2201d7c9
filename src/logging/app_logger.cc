#include "logging/app_logger.h"

#include <cerrno>

#include "logging/console_writer.h"
#include "logging/xml_config.h"
#include "util/file_path.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace logging {

void AddDefaultAppWriters(SafeLogger& logger) {
  auto console = NewLoggerConsoleWriter();
  console->SetMsgFormat(kAppConsolePattern);
  logger.AddWriter(std::move(console));
}

std::string FindLogXml(const std::string& programDir) {
  if (!programDir.empty()) {
    std::string beside = programDir;
    // Windows takes "/" as a separator as well.
    if (beside.back() != util::kPathSeparator && beside.back() != '/') {
      beside.push_back(util::kPathSeparator);
    }
    beside += kLogXmlName;
    if (util::FileIsExists(beside)) return beside;
  }
  if (util::FileIsExists(kLogXmlName)) return kLogXmlName;
  return std::string();
}

std::shared_ptr<SafeLogger> CreateAppLogger() {
  // Kept alive for the whole process: background tasks may log until exit.
  static std::shared_ptr<SafeLogger>* const keep = new std::shared_ptr<SafeLogger>();
  auto logger = NewSafeLogger(kAppLoggerQueue, OverflowPolicy::Block);
  *keep = logger;
  bool configured = false;
  const std::string path = FindLogXml(util::GetCurrentDirectory().value_or(std::string()));
  if (!path.empty()) {
    int writers = 0;
    const std::string err = LoadXmlConfiguration(path, [&](std::shared_ptr<ILogWriter> w) {
      logger->AddWriter(std::move(w));
      ++writers;
    });
    // A configuration that cannot be read, or that gives no output at all, must
    // not make the whole report vanish without a word: say why and write to the
    // console instead.
    if (!err.empty()) {
      util::WriteStderr(err);
    } else if (writers == 0) {
      util::WriteStderr(
          util::Sprintf("LoadConfiguration: Warning: No usable filter in %s: writing to the "
                        "console as without a configuration\n",
                        path));
    } else {
      configured = true;
    }
  }
  if (!configured) AddDefaultAppWriters(*logger);
  // Installed only once it has its writers, so no early record goes nowhere.
  SetLogger(logger.get());
  return logger;
}

}  // namespace logging
