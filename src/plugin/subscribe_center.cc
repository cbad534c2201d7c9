#include "plugin/subscribe_center.h"

#include "plugin/default_workers.h"
#include "util/sprintf.h"

namespace plugin {

std::shared_ptr<subscribeChannel> newSubscribeChannel(const std::string& id,
                                                      SubscribeCenter* owner) {
  auto c = std::make_shared<subscribeChannel>();
  c->id = id;
  c->owner = owner;
  return c;
}

std::string SubscribeCenter::String() const {
  return util::Sprintf("SubscribeCenter-%p", static_cast<const void*>(this));
}

std::shared_ptr<SubscribeCenter> NewSubscribeCenter() {
  auto c = std::make_shared<SubscribeCenter>();
  c->task = DefaultWorkers();
  c->Monitor_Exec = task::NewMonitorSpeedNTimeRec();
  c->Monitor_Push = task::NewMonitorSpeedNTimeRec();
  c->allTopic = newSubscribeChannel("allTopic", c.get());
  return c;
}

}  // namespace plugin
