#include "plugin/plg_net.h"

#include "plugin/create_factory.h"
#include "plugin/sync_map.h"

namespace plugin {

namespace {

template <class T>
void registerWithPlugId(const std::string& name) {
  RegisterCreate(name, [](const CreateArgs& args) {
    return CreateResult{WithPlugId<T>(args), ""};
  });
}

}  // namespace

const std::string& StartupCmdAddr() {
  static const std::string* const addr = new std::string();
  return *addr;
}

void InitPlgNet() {
  registerWithPlugId<ProjWsCltExPlug>("net.wsclt.ex");
  registerWithPlugId<ProjWsCltTestPlug>("net.wsclt.test");
  registerWithPlugId<NetHttpFileSvrPlugin>("net.http.filesvr");
  const t_createfun upload = [](const CreateArgs&) {
    return CreateResult{std::make_shared<NetHttpUploadPlg>(), ""};
  };
  RegisterCreate("net.http.fileupload", upload);
  RegisterCreate("http.cmd.upload", upload);
  RegisterCreate("net.http.plgctrl", [](const CreateArgs&) {
    return CreateResult{std::make_shared<NetHttpPlgCtrl>(), ""};
  });
  registerWithPlugId<PlgCmdHttpClt>("net.http.cmd.clt");
  registerWithPlugId<PlgCacheHttpClt>("net.http.cache.clt");
  registerWithPlugId<PlgHttpCltNotify>("net.http.clt.notify");
  RegisterCreate("net.tcpsvr", [](const CreateArgs& args) {
    auto p = WithPlugId<PlgNetTCPSvr>(args);
    p->RealPlg = p.get();
    return CreateResult{p, ""};
  });
  registerWithPlugId<PlgNetTcpClt>("net.tcpclt");
  RegisterFactoryVarFunc("startup.cmd-addr", [] { return std::any(StartupCmdAddr()); });
}

}  // namespace plugin
