#include "logging/app_logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace logging {
namespace {

TEST(AppLoggerTest, InstalledWithConsoleWriterAndBackpressure) {
  testing::internal::CaptureStdout();
  auto logger = CreateAppLogger();
  EXPECT_EQ(&AppLogger(), logger.get());
  EXPECT_EQ(logger->Policy(), OverflowPolicy::Block);
  for (int i = 0; i < 3000; ++i) AppLogger().Infof("line %d", i);
  EXPECT_TRUE(AppLogger().WaitWritten(std::chrono::seconds(60)));
  logger->Close();
  SetLogger(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(logger->Dropped(), 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3000);
#ifdef _WIN32
  const std::string eol = "\n";  // GoogleTest reads captured output in text mode there
#else
  const std::string eol = "\r\n";
#endif
  const std::regex first(
      R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^\]]+\] \[INFO\] line 0 \(logging::\S+TestBody:\d+\))" +
      eol);
  EXPECT_TRUE(std::regex_search(out.substr(0, out.find('\n') + 1), first))
      << out.substr(0, out.find('\n') + 1);
  EXPECT_TRUE(out.ends_with(")" + eol));
  EXPECT_NE(out.find("] [INFO] line 2999 ("), std::string::npos);
}

}  // namespace
}  // namespace logging
