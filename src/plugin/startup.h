// The start-up of the registries: the common objects, the plug-in base
// component, then the core and network registrations, in that order. Run
// explicitly by the entry routine (never from a static constructor, whose order
// across files C++ does not fix); later calls do nothing.
#pragma once

#include <memory>
#include <string>

#include "plugin/subscribe_center.h"
#include "plugin/sync_map.h"
#include "task/sync_cycle_list.h"

namespace plugin {

void RunStartupRegistries();

// Objects the plug-in base component makes at start-up (valid after it).
struct PlgBaseGlobals {
  std::shared_ptr<GSyncMapGroup> PlugGroup;
  std::shared_ptr<SubscribeCenter> Center;
  task::SyncCycleList<std::string> StatusList;
  task::SyncCycleList<std::string> EventList;
  std::string ExeFileName;
  std::string ExeDirectory;
};
PlgBaseGlobals& PlgBaseGlobal();

}  // namespace plugin
