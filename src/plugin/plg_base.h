// The common part of the plug-in objects and the exchange objects that connect
// a plug-in to the subscribe centre. Only what the start-up factories set is
// here: no part of the tool creates or drives a plug-in.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/mutex.h"

namespace plugin {

class PlgBase;

// A plug-in's connection to the subscribe centre.
class InnerEx {
 public:
  // Drops every subscription.
  void UnsubscribeAll();
  // Marks the exchange released and forgets its plug-in.
  void Release();

  void SetPlg(PlgBase* plg);
  PlgBase* Plg() const;
  bool IsRelease() const { return ReleaseFlag.load() == 1; }
  void Subscribe(const std::string& topic);
  size_t SubscriptionCount() const;

 private:
  std::atomic<int> ReleaseFlag{0};
  mutable util::Mutex mu_;
  PlgBase* plg_ GUARDED_BY(mu_) = nullptr;
  std::vector<std::string> topics_ GUARDED_BY(mu_);
};

std::shared_ptr<InnerEx> NewInnerEx();

// A process-wide serial number, 1 for the first call.
uint32_t NewObjectDNA();

class PlgBase {
 public:
  virtual ~PlgBase() = default;

  std::string String() const { return PlugId; }
  const std::string& GetPlugID() const { return PlugId; }
  void SetPlugID(const std::string& id) { PlugId = id; }
  bool IsRelease() const { return ReleaseFlag.load() == 1; }
  // Gives the object its serial number when it has none yet.
  void CheckDNA();
  // Marks the plug-in released and detaches its status-output, input and output
  // exchanges; input and output drop their subscriptions first.
  void Release();
  // Release; no error.
  std::string Close() {
    Release();
    return "";
  }

  std::any RealPlg;  // the whole plug-in object containing this part, when set
  std::string PlugId;
  uint32_t PlugDNA = 0;
  std::atomic<int> ReleaseFlag{0};
  std::shared_ptr<InnerEx> InputEx;
  std::shared_ptr<InnerEx> StatusOutputEx;
  std::shared_ptr<InnerEx> StatusEx;
  std::shared_ptr<InnerEx> OutputEx;
};

// The plug-in id a factory takes from its arguments: the first value when it
// is a text (std::string or const char*), else "".
std::string PlugIdArg(const std::vector<std::any>& args);

// A new plug-in object of type T whose id is PlugIdArg(args).
template <class T>
std::shared_ptr<T> WithPlugId(const std::vector<std::any>& args) {
  auto p = std::make_shared<T>();
  p->PlugId = PlugIdArg(args);
  return p;
}

}  // namespace plugin
