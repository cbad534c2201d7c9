#include "app/proj_conf.h"

#include "logging/app_logger.h"
#include "util/panic.h"
#include "util/strconv.h"

namespace app {

namespace {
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

ProjScope::ProjScope() { StartProjWithoutFataLog(); }

ProjScope::~ProjScope() { DeferProj(); }

}  // namespace app
