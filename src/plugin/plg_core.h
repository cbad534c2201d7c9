// The core plug-ins that the start-up registers. They are shells: the fields
// their factories set, nothing more; no part of the tool makes one.
#pragma once

#include <memory>
#include <string>

#include "plugin/plg_base.h"

namespace plugin {

struct PlgFileLoader : PlgBase {};

// Input and output go through PlgBase's InputEx and OutputEx.
struct IOChanellPlugin : PlgBase {};

struct ProjNotifyPlug : PlgBase {
  std::shared_ptr<InnerEx> ex;
};

struct CoreCmdCltPlug : PlgBase {
  std::shared_ptr<InnerEx> ex;
};

struct PlgCoreSubscriber {
  std::string plugid;
};

// Made with its arguments ignored.
struct PlugLocalFileLogger {};

struct PlugFatalFile {
  std::string PlugId;
};

struct ProjShellRunner {
  std::string PlugId;
};

// The plug-in base component's start-up: its shared objects, then the
// registration of "plg.fileloader".
void InitPlgBase();
// The core component's registrations.
void InitPlgCore();

}  // namespace plugin
