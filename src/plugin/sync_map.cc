#include "plugin/sync_map.h"

namespace plugin {

void SyncMap::Store(const std::string& key, std::any value) {
  util::WriterMutexLock lk(mu_);
  map_[key] = std::move(value);
}

std::pair<std::any, bool> SyncMap::Load(const std::string& key) const {
  util::ReaderMutexLock lk(mu_);
  const auto it = map_.find(key);
  if (it == map_.end()) return {std::any(), false};
  return {it->second, true};
}

std::pair<std::any, bool> SyncMap::LoadAndDelete(const std::string& key) {
  util::WriterMutexLock lk(mu_);
  const auto it = map_.find(key);
  if (it == map_.end()) return {std::any(), false};
  std::any value = std::move(it->second);
  map_.erase(it);
  return {std::move(value), true};
}

std::pair<std::any, bool> SyncMap::LoadOrStore(const std::string& key, std::any value) {
  util::WriterMutexLock lk(mu_);
  const auto [it, inserted] = map_.try_emplace(key, std::move(value));
  return {it->second, !inserted};
}

size_t SyncMap::Size() const {
  util::ReaderMutexLock lk(mu_);
  return map_.size();
}

std::vector<std::string> SyncMap::Keys() const {
  util::ReaderMutexLock lk(mu_);
  std::vector<std::string> keys;
  keys.reserve(map_.size());
  for (const auto& kv : map_) keys.push_back(kv.first);
  return keys;
}

std::shared_ptr<GSyncMapGroup> GSyncMap::CheckGetGroup(const std::string& key) {
  if (auto r = groups_.Load(key); r.second) {
    return std::any_cast<std::shared_ptr<GSyncMapGroup>>(r.first);
  }
  auto made = groups_.LoadOrStore(key, std::make_shared<GSyncMapGroup>());
  return std::any_cast<std::shared_ptr<GSyncMapGroup>>(made.first);
}

GSyncMap& GlobalSyncMap() {
  static GSyncMap* const m = new GSyncMap();
  return *m;
}

std::shared_ptr<GSyncMapGroup> CheckGetObjGroup(const std::string& name) {
  return GlobalSyncMap().CheckGetGroup(name);
}

SyncMap& FactoryVarFuncs() {
  static SyncMap* const m = new SyncMap();
  return *m;
}

void RegisterFactoryVarFunc(const std::string& name, FactoryVarFunc fn) {
  FactoryVarFuncs().Store(name, std::move(fn));
}

}  // namespace plugin
