// Process-wide concurrent maps of the start-up registries. Readers share a
// reader-writer lock, so they never wait for each other, only for a write.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/mutex.h"

namespace plugin {

class SyncMap {
 public:
  SyncMap() = default;
  SyncMap(const SyncMap&) = delete;
  SyncMap& operator=(const SyncMap&) = delete;

  void Store(const std::string& key, std::any value);
  // (value, true) when present, else ({}, false).
  std::pair<std::any, bool> Load(const std::string& key) const;
  // Removes the key; (its value, true) when it was present.
  std::pair<std::any, bool> LoadAndDelete(const std::string& key);
  // The stored value and true when the key was present, else stores `value`
  // and returns it with false. One atomic step.
  std::pair<std::any, bool> LoadOrStore(const std::string& key, std::any value);
  size_t Size() const;
  std::vector<std::string> Keys() const;

 private:
  using Map = std::unordered_map<std::string, std::any>;
  mutable util::SharedMutex mu_;
  Map map_ GUARDED_BY(mu_);
};

// A group of GSyncMap: itself a concurrent map.
class GSyncMapGroup : public SyncMap {};

class GSyncMap {
 public:
  // The group under `key`, made when absent; concurrent callers get the same one.
  std::shared_ptr<GSyncMapGroup> CheckGetGroup(const std::string& key);

 private:
  SyncMap groups_;
};

// The process-wide GSyncMap; never destroyed.
GSyncMap& GlobalSyncMap();
std::shared_ptr<GSyncMapGroup> CheckGetObjGroup(const std::string& name);

// Named callables that give a value a host may ask for by name.
using FactoryVarFunc = std::function<std::any()>;
SyncMap& FactoryVarFuncs();
void RegisterFactoryVarFunc(const std::string& name, FactoryVarFunc fn);

}  // namespace plugin
