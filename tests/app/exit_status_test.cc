#include "app/exit_status.h"

#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "app/proj_conf.h"
#include "logging/logger.h"
#include "support/sync.h"

namespace app {
namespace {

TEST(ExitStatus, OwnStatusesWinOverLostLines) {
  struct Case {
    int run;
    uint64_t lost;
    int want;
  } cases[] = {{0, 0, 0},     {0, 5, 3},     {1, 5, 1},
               {130, 5, 130}, {143, 0, 143}, {kExitFault, 1, kExitFault}};
  for (const Case& c : cases)
    EXPECT_EQ(FinalExitStatus(c.run, c.lost), c.want) << c.run << " " << c.lost;
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// A fault that reaches std::terminate still runs the shutdown: a log file that
// caches 64 KiB gets every record queued before the fault.
TEST(ExitStatus, TerminateWritesWhatWasQueuedFirst) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread checker does not follow threads started after fork()";
#endif
  testsupport::InScratchDir scratch("rtcmscope-terminate");
  {
    std::ofstream("log.xml")
        << "<logging><filter enabled=\"true\"><type>file</type>"
           "<level>FINEST</level><property name=\"filename\">app.log</property>"
           "<property name=\"format\">%M</property>"
           "<property name=\"cachesize\">64K</property></filter></logging>\n";
  }
  EXPECT_DEATH(
      {
        StartProj();
        InstallTerminateHandler();
        for (int i = 0; i < 100; ++i) logging::AppLogger().Infof("line %d", i);
        std::terminate();
      },
      "rtcmscope: fatal fault: unknown fault; writing what was queued, then ending");
  std::ifstream in("app.log");
  std::stringstream got;
  got << in.rdbuf();
  std::string want;
  for (int i = 0; i < 100; ++i) want += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(got.str(), want);
}
#endif

}  // namespace
}  // namespace app
