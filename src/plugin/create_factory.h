// The registry of named plug-in factories, filled once at start-up so that a
// host loading plug-ins by name can make them.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

namespace plugin {

using CreateArgs = std::vector<std::any>;

// What a factory makes: the object (a shared_ptr to its type) and an error
// text, empty on success.
struct CreateResult {
  std::any obj;
  std::string err;
};
using t_createfun = std::function<CreateResult(const CreateArgs& args)>;

class CreateFactory {
 public:
  // "" on success. A name already registered keeps its first factory; the call
  // writes "<name> is registed\n" to standard error and returns
  // "<name> is registed!".
  std::string RegisterCreate(const std::string& name, t_createfun factory);

  // The factory under `name`, or an empty function.
  t_createfun LookupCreate(const std::string& name) const;
  std::vector<std::string> CreateNames() const;

 private:
  mutable std::shared_mutex lock;
  std::map<std::string, std::any> beanMap;  // named objects; none in this tool
  std::map<std::string, t_createfun> createMap;
};

// The process-wide registry; made by the start-up, never destroyed.
CreateFactory& DefaultCreateFactory();

// RegisterCreate on DefaultCreateFactory.
std::string RegisterCreate(const std::string& name, t_createfun factory);

}  // namespace plugin
