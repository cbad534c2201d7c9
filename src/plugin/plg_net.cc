#include "plugin/plg_net.h"

#include "plugin/create_factory.h"
#include "plugin/sync_map.h"

namespace plugin {

namespace {

template <class T>
void registerWithPlugId(const std::string& name) {
  (void)RegisterCreate(
      name, [](const CreateArgs& args) { return CreateResult(std::any(WithPlugId<T>(args))); });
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
    return CreateResult(std::any(std::make_shared<NetHttpUploadPlg>()));
  };
  (void)RegisterCreate("net.http.fileupload", upload);
  (void)RegisterCreate("http.cmd.upload", upload);
  (void)RegisterCreate("net.http.plgctrl", [](const CreateArgs&) {
    return CreateResult(std::any(std::make_shared<NetHttpPlgCtrl>()));
  });
  registerWithPlugId<PlgCmdHttpClt>("net.http.cmd.clt");
  registerWithPlugId<PlgCacheHttpClt>("net.http.cache.clt");
  registerWithPlugId<PlgHttpCltNotify>("net.http.clt.notify");
  (void)RegisterCreate("net.tcpsvr", [](const CreateArgs& args) {
    auto p = WithPlugId<PlgNetTCPSvr>(args);
    p->RealPlg = p.get();
    return CreateResult(std::any(p));
  });
  registerWithPlugId<PlgNetTcpClt>("net.tcpclt");
  RegisterFactoryVarFunc("startup.cmd-addr", [] { return std::any(StartupCmdAddr()); });
}

}  // namespace plugin
