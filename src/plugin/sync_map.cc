#include "plugin/sync_map.h"

namespace plugin {

void SyncMap::Store(const std::string& key, std::any value) {
  std::lock_guard<std::mutex> lk(write_mu_);
  auto next = std::make_shared<Map>(*map_.load());
  (*next)[key] = std::move(value);
  map_.store(std::move(next));
}

std::pair<std::any, bool> SyncMap::Load(const std::string& key) const {
  const auto m = map_.load();
  const auto it = m->find(key);
  if (it == m->end()) return {std::any(), false};
  return {it->second, true};
}

std::pair<std::any, bool> SyncMap::LoadAndDelete(const std::string& key) {
  std::lock_guard<std::mutex> lk(write_mu_);
  const auto cur = map_.load();
  const auto it = cur->find(key);
  if (it == cur->end()) return {std::any(), false};
  std::any value = it->second;
  auto next = std::make_shared<Map>(*cur);
  next->erase(key);
  map_.store(std::move(next));
  return {std::move(value), true};
}

std::pair<std::any, bool> SyncMap::LoadOrStore(const std::string& key, std::any value) {
  if (auto r = Load(key); r.second) return r;
  std::lock_guard<std::mutex> lk(write_mu_);
  const auto cur = map_.load();
  if (const auto it = cur->find(key); it != cur->end()) return {it->second, true};
  auto next = std::make_shared<Map>(*cur);
  (*next)[key] = value;
  map_.store(std::move(next));
  return {std::move(value), false};
}

std::vector<std::string> SyncMap::Keys() const {
  const auto m = map_.load();
  std::vector<std::string> keys;
  keys.reserve(m->size());
  for (const auto& kv : *m) keys.push_back(kv.first);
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
