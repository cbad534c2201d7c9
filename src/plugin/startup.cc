#include "plugin/startup.h"

#include <mutex>

#include "plugin/create_factory.h"
#include "plugin/plg_core.h"
#include "plugin/plg_net.h"
#include "task/patrol_task.h"
#include "util/file_path.h"

namespace plugin {

PlgBaseGlobals& PlgBaseGlobal() {
  // Never destroyed: background tasks may hold on to these until exit.
  static PlgBaseGlobals* const g = new PlgBaseGlobals();
  return *g;
}

void InitPlgBase() {
  PlgBaseGlobals& g = PlgBaseGlobal();
  g.PlugGroup = CheckGetObjGroup("plugs");
  g.Center = NewSubscribeCenter();
  g.Center->ConfigDispMode(1);
  g.StatusList.ConfigMaxSize(1024);
  g.EventList.ConfigMaxSize(1024);
  g.ExeFileName = util::PathBase(util::ProgramArgument0());
  g.ExeDirectory = util::GetExecuteFileDirectory().value_or(std::string());
  (void)RegisterCreate("plg.fileloader", [](const CreateArgs& args) {
    auto p = std::make_shared<PlgFileLoader>();
    p->PlugId = PlugIdArg(args);
    p->CheckDNA();
    return CreateResult(std::any(p));
  });
}

void RunStartupRegistries() {
  static std::once_flag once;
  std::call_once(once, [] {
    DefaultCreateFactory();
    task::GlobalPatrolTask();
    InitPlgBase();
    InitPlgCore();
    InitPlgNet();
  });
}

}  // namespace plugin
