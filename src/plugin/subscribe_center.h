// The publish/subscribe centre of the plug-ins, bound to the default scheduler.
// Only what its constructor sets exists: no part of the tool publishes.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "task/monitor_speed.h"
#include "task/multi_group_task.h"

namespace plugin {

class SubscribeCenter;

struct subscribeChannel {
  std::string id;
  SubscribeCenter* owner = nullptr;
};
std::shared_ptr<subscribeChannel> newSubscribeChannel(const std::string& id,
                                                      SubscribeCenter* owner);

class SubscribeCenter {
 public:
  void ConfigDispMode(int mode) { dispMode.store(mode); }
  int DispMode() const { return dispMode.load(); }
  // "SubscribeCenter-<address>".
  std::string String() const;

  std::shared_ptr<task::MultiGroupTask> task;
  std::shared_ptr<task::MonitorSpeedNTimeRec> Monitor_Exec;
  std::shared_ptr<task::MonitorSpeedNTimeRec> Monitor_Push;
  std::shared_ptr<subscribeChannel> allTopic;

 private:
  std::atomic<int> dispMode{0};
};

// A centre on DefaultWorkers(), which it makes and starts when needed.
std::shared_ptr<SubscribeCenter> NewSubscribeCenter();

}  // namespace plugin
