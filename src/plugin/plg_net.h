// The network plug-ins that the start-up registers. Shells, like the core ones.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/plg_base.h"

namespace plugin {

struct ProjWsCltExPlug : PlgBase {};
struct ProjWsCltTestPlug : PlgBase {};

struct NetHttpFileSvrPlugin : PlgBase {
  bool ShowDirList = true;
  bool AllowCrossOrigin = true;
};

// Made with its arguments ignored.
struct NetHttpUploadPlg : PlgBase {
  int64_t MaxUploadSize = 209715200;  // 200 MiB
  int ExistsFlag = 1;
};

// Made with its arguments ignored.
struct NetHttpPlgCtrl : PlgBase {};

struct PlgCmdHttpClt : PlgBase {};
struct PlgCacheHttpClt : PlgBase {};
struct PlgHttpCltNotify : PlgBase {};

// Its RealPlg is the object itself (a plain pointer: no ownership cycle).
struct PlgNetTCPSvr : PlgBase {};
struct PlgNetTcpClt : PlgBase {};

// The address a host may be told to take commands on; nothing in the tool sets it.
const std::string& StartupCmdAddr();

// The network component's registrations and its "startup.cmd-addr" value.
void InitPlgNet();

}  // namespace plugin
