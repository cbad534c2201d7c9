#include "app/proj_conf.h"

#include <atomic>
#include <memory>

#include "logging/app_logger.h"
#include "logging/output_failures.h"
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
  if (const auto& l = ProjLogger()) {
    l->Close();
    // Records the logger never handed to its writers (a writer's fault ended
    // it, or its queue overflowed) are report lines lost to every output.
    static std::atomic<bool> counted{false};
    const uint64_t lost = l->Unwritten() + l->Dropped();
    if (lost > 0 && !counted.exchange(true)) {
      logging::NoteOutputFailure("every output", "the logger stopped before writing them", lost);
    }
  }
}

}  // namespace app
