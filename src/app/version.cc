#include "app/version.h"

#if __has_include("rtcmscope_build_info.h")
#include "rtcmscope_build_info.h"
#else
#define RTCMSCOPE_VERSION "unknown"
#define RTCMSCOPE_COMMIT "unknown"
#endif

namespace app {

std::string VersionText() {
  return std::string("rtcmscope ") + RTCMSCOPE_VERSION + " (commit " + RTCMSCOPE_COMMIT + ")";
}

std::string ProgramName() { return std::string("rtcmscope ") + RTCMSCOPE_VERSION; }

}  // namespace app
