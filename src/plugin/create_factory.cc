#include "plugin/create_factory.h"

#include "util/platform.h"
#include "util/sprintf.h"

namespace plugin {

namespace {
CreateFactory* newCreateFactory() { return new CreateFactory(); }
}  // namespace

util::Status CreateFactory::RegisterCreate(const std::string& name, t_createfun factory) {
  {
    util::WriterMutexLock lk(lock);
    if (createMap.find(name) == createMap.end()) {
      createMap.emplace(name, std::move(factory));
      return util::Status::OK();
    }
  }
  const std::string msg = util::Sprintf("%s is registed\n", name);
  util::WriteAllFd(2, msg);
  return util::Status::InvalidInput(name + " is registed!");
}

t_createfun CreateFactory::LookupCreate(const std::string& name) const {
  util::ReaderMutexLock lk(lock);
  const auto it = createMap.find(name);
  return it == createMap.end() ? t_createfun() : it->second;
}

std::vector<std::string> CreateFactory::CreateNames() const {
  util::ReaderMutexLock lk(lock);
  std::vector<std::string> names;
  names.reserve(createMap.size());
  for (const auto& kv : createMap) names.push_back(kv.first);
  return names;
}

CreateFactory& DefaultCreateFactory() {
  static CreateFactory* const f = newCreateFactory();
  return *f;
}

util::Status RegisterCreate(const std::string& name, t_createfun factory) {
  return DefaultCreateFactory().RegisterCreate(name, std::move(factory));
}

}  // namespace plugin
