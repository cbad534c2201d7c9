#include "app/proj_conf.h"

#include "logging/app_logger.h"
#include "task/multi_group_task.h"
#include "util/panic.h"
#include "util/strconv.h"

namespace app {

namespace {
// The schedulers' diagnostics switch as the program is built.
constexpr const char* kDebugLevelSetting = "1";

// The application logger handle, kept for the shutdown step.
std::shared_ptr<logging::SafeLogger>& AppLoggerHandle() {
  static auto* const handle = new std::shared_ptr<logging::SafeLogger>();
  return *handle;
}
}  // namespace

void StartProjWithoutFataLog() { AppLoggerHandle() = logging::CreateAppLogger(); }

void DeferProj() {
  util::DeferFatalRec();
  if (auto& l = AppLoggerHandle()) l->Close();
}

ProjScope::ProjScope() {
  task::DebugLevel.store(util::StrToIntDef(kDebugLevelSetting, 1));
  StartProjWithoutFataLog();
}

ProjScope::~ProjScope() { DeferProj(); }

}  // namespace app
