#include "app/proj_conf.h"

#include <memory>

#include "logging/app_logger.h"
#include "task/multi_group_task.h"
#include "util/panic.h"
#include "util/strconv.h"

namespace app {

namespace {
// The schedulers' diagnostics switch as the program is built.
constexpr const char* kDebugLevelSetting = "1";

std::shared_ptr<logging::SafeLogger>& ProjLogger() {
  // Never destroyed: the logger's worker may outlive main's return.
  static auto* const logger = new std::shared_ptr<logging::SafeLogger>();
  return *logger;
}
}  // namespace

void StartProjWithoutFataLog() { ProjLogger() = logging::CreateAppLogger(); }

void StartProj() {
  task::DebugLevel.store(util::StrToIntDef(kDebugLevelSetting, 1));
  StartProjWithoutFataLog();
}

bool WaitProjLogWritten(std::chrono::milliseconds max) {
  const auto& l = ProjLogger();
  return l ? l->WaitWritten(max) : true;
}

void DeferProj() {
  util::DeferFatalRec();
  if (const auto& l = ProjLogger()) l->Close();
}

}  // namespace app
