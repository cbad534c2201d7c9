// The registry of named plug-in factories, filled once at start-up so that a
// host loading plug-ins by name can make them.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "util/mutex.h"
#include "util/status.h"

namespace plugin {

using CreateArgs = std::vector<std::any>;

// What a factory makes: the object (a shared_ptr to its type), or why not.
using CreateResult = util::StatusOr<std::any>;
using t_createfun = std::function<CreateResult(const CreateArgs& args)>;

class CreateFactory {
 public:
  // A name already registered keeps its first factory; the call writes
  // "<name> is registed\n" to standard error and returns InvalidInput with
  // "<name> is registed!".
  util::Status RegisterCreate(const std::string& name, t_createfun factory);

  // The factory under `name`, or an empty function.
  t_createfun LookupCreate(const std::string& name) const;
  std::vector<std::string> CreateNames() const;

 private:
  mutable util::SharedMutex lock;
  std::map<std::string, std::any> beanMap GUARDED_BY(lock);  // named objects; none in this tool
  std::map<std::string, t_createfun> createMap GUARDED_BY(lock);
};

// The process-wide registry; made by the start-up, never destroyed.
CreateFactory& DefaultCreateFactory();

// RegisterCreate on DefaultCreateFactory.
util::Status RegisterCreate(const std::string& name, t_createfun factory);

}  // namespace plugin
