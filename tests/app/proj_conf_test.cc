#include "app/proj_conf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "logging/logger.h"
#include "logging/safe_logger.h"

namespace app {
namespace {

TEST(ProjConfTest, ShutdownWritesEveryQueuedLineBeforeClosing) {
  testing::internal::CaptureStdout();
  StartProjWithoutFataLog();
  ASSERT_NE(dynamic_cast<logging::SafeLogger*>(&logging::AppLogger()), nullptr);
  for (int i = 0; i < 5000; ++i) logging::AppLogger().Infof("raw:%d", i);
  DeferProj();  // no pause, no wait: Close itself drains
  logging::SetLogger(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5000);
  EXPECT_NE(out.find("] [INFO] raw:4999 ("), std::string::npos);
  EXPECT_TRUE(WaitProjLogWritten(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace app
