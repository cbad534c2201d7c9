#include "logging/app_logger.h"

#include <cerrno>

#include "logging/console_writer.h"
#include "logging/xml_config.h"
#include "util/file_path.h"
#include "util/platform.h"

namespace logging {

namespace {

void WriteStderr(std::string_view s) { (void)util::WriteAllFd(2, s); }

}  // namespace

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
  const std::string path = FindLogXml(util::GetCurrentDirectory().first);
  if (!path.empty()) {
    const std::string err = SafeLoggerLoadXmlConfiguration(*logger, path);
    // A configuration that cannot be read must not make the whole report vanish
    // without a word: say why and write to the console instead.
    if (err.empty()) {
      configured = true;
    } else {
      WriteStderr(err);
    }
  }
  if (!configured) AddDefaultAppWriters(*logger);
  // Installed only once it has its writers, so no early record goes nowhere.
  SetLogger(logger.get());
  return logger;
}

}  // namespace logging
