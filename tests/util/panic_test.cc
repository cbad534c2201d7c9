#include "util/panic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "util/fault.h"
#include "util/sprintf.h"
#include "util/time.h"

#include "support/sync.h"

namespace util {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Dumps go to "log" in the working directory: each test runs in a fresh one.
class PanicTest : public ::testing::Test {
 protected:
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string ExpectedPath(int n) const {
    const CivilTime c = ZonedTime::NowLocal().Civil();
    return Sprintf("%srtcmscope_tests-%d-%d-%04d%02d%02d-dump.log", DumpDirectory(),
                   static_cast<int>(getpid()), n, c.year, c.month, c.day);
  }
  testsupport::InScratchDir scratch_{"rtcmscope-panic"};
};

[[gnu::noinline]] void ThrowFaultFromDecoder() { throw Fault("read past end of message"); }

TEST_F(PanicTest, DumpFileNamesCountUpAndHoldFaultAndStack) {
  const int n0 = DumpCount();
  testing::internal::CaptureStdout();
  try {
    ThrowFaultFromDecoder();
  } catch (...) {
    PanicHandler(std::current_exception());
  }
  try {
    throw std::runtime_error("second");
  } catch (...) {
    PanicHandler(std::current_exception());
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(DumpCount(), n0 + 2);

  const std::string first = ExpectedPath(n0 + 1);
  const std::string second = ExpectedPath(n0 + 2);
  ASSERT_TRUE(std::filesystem::exists(first)) << out;
  ASSERT_TRUE(std::filesystem::exists(second)) << out;

  const std::string dump = Read(first);
  EXPECT_THAT(dump, StartsWith("read past end of message\r\n========\r\n"));
#ifdef _WIN32
  // The Windows build carries no debug information: frames are bare addresses.
  EXPECT_THAT(dump, HasSubstr(" 0# 0x"));
#else
  // The stack is the one of the throw point, not of the handler.
  EXPECT_THAT(dump, HasSubstr("ThrowFaultFromDecoder"));
#endif
  EXPECT_THAT(Read(second), StartsWith("second\r\n========\r\n"));

  EXPECT_THAT(out, StartsWith("存储异常到文件:  " + first +
                              "\nhas error\nread past end of message\n"
                              "debug stack output:\n"));
  EXPECT_THAT(out, HasSubstr("存储异常到文件:  " + second + "\nhas error\nsecond\n"));
}

TEST_F(PanicTest, LogAsPlainFileGoesToStderr) {
  std::ofstream("log") << "not a directory";
  const int n0 = DumpCount();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    throw Fault("boom");
  } catch (...) {
    PanicHandler(std::current_exception());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(DumpCount(), n0 + 1);
  EXPECT_THAT(err, StartsWith("存储异常文件失败: "));
  EXPECT_THAT(err, HasSubstr("\n捕捉到的异常: boom\n异常堆栈信息: "));
  EXPECT_EQ(Read("log"), "not a directory");
}

TEST_F(PanicTest, NormalReturnLeavesNoTrace) {
  const int n0 = DumpCount();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunCatchingFaults([] {}));
  PanicHandler(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(DumpCount(), n0);
  EXPECT_FALSE(std::filesystem::exists("log"));
}

TEST_F(PanicTest, FaultEndsOnlyItsTask) {
  const int n0 = DumpCount();
  struct State {
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
  };
  auto state = std::make_shared<State>();  // outlives the test if the task lingers
  std::atomic<bool>& stop = state->stop;
  std::atomic<int>& ticks = state->ticks;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(StartTaskFunc([state] {
    while (!state->stop.load()) {
      ++state->ticks;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }));
  ASSERT_TRUE(StartTaskFunc([] { throw 42; }));  // not even an exception class
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (DumpCount() == n0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(DumpCount(), n0 + 1);
  const int seen = ticks.load();
  while (ticks.load() == seen && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(ticks.load(), seen);  // the other task still runs
  stop = true;
  // Let the fault's notices finish before the capture ends.
  while (!std::filesystem::exists(ExpectedPath(n0 + 1)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("has error\nunknown fault\n"));
}

#ifdef _WIN32
TEST(PanicPathTest, WindowsOnly_DumpDirectoryIsLogBackslash) {
  EXPECT_EQ(DumpDirectory(), "log\\");
}
#else
TEST(PanicPathTest, PosixOnly_DumpDirectoryIsLogSlash) { EXPECT_EQ(DumpDirectory(), "log/"); }
#endif

TEST(RedirectTest, DeferFatalRecWithoutFaultFileChangesNothing) {
  struct stat before, after;
  ASSERT_EQ(fstat(STDERR_FILENO, &before), 0);
  DeferFatalRec();
  ASSERT_EQ(fstat(STDERR_FILENO, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_dev, after.st_dev);
#ifdef _WIN32
  const intptr_t handle = _get_osfhandle(STDERR_FILENO);
  DeferFatalRec();
  EXPECT_EQ(_get_osfhandle(STDERR_FILENO), handle);
  EXPECT_EQ(reinterpret_cast<intptr_t>(GetStdHandle(STD_ERROR_HANDLE)), handle);
#endif
}

TEST(RedirectTest, SetStdHandleRejectsBadArguments) {
  EXPECT_FALSE(setStdHandle(2, -1).ok());
  EXPECT_FALSE(setStdHandle(7, 1).ok());
}

TEST(RedirectTest, FailureEndsTheProgramWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests leave threads behind
  constexpr int kNotOpen = 987;
  EXPECT_EXIT(RedirectStderr(kNotOpen), ::testing::ExitedWithCode(1),
              " Failed to redirect stderr to file: ");
}

TEST(RedirectTest, RedirectStderrPointsDescriptorTwoAtTheFile) {
  const int saved = dup(STDERR_FILENO);
  std::string tmpl;
  const int fd = testsupport::MakeTempFile("rtcmscope-stderr", tmpl);
  ASSERT_GE(fd, 0);
  RedirectStderr(fd);
  const char msg[] = "to the file\n";
  ASSERT_EQ(write(STDERR_FILENO, msg, sizeof msg - 1), static_cast<ssize_t>(sizeof msg - 1));
  RedirectStderr(saved);
  close(saved);
  close(fd);
  std::string line;
  {
    std::ifstream in(tmpl);  // closed before the remove: Windows keeps open files
    std::getline(in, line);
  }
  EXPECT_EQ(line, "to the file");
  std::filesystem::remove(tmpl);
}

#ifdef _WIN32
// Code that asks the system for its standard error handle, not the C runtime's
// descriptor, must reach the file too.
TEST(RedirectTest, WindowsOnly_RedirectStderrSetsTheSystemHandle) {
  const int saved = dup(STDERR_FILENO);
  std::string path;
  const int fd = testsupport::MakeTempFile("rtcmscope-stderr", path);
  ASSERT_GE(fd, 0);
  RedirectStderr(fd);
  const char msg[] = "through the handle\n";
  DWORD done = 0;
  const BOOL ok = WriteFile(GetStdHandle(STD_ERROR_HANDLE), msg, sizeof msg - 1, &done, nullptr);
  RedirectStderr(saved);
  close(saved);
  close(fd);
  ASSERT_TRUE(ok);
  std::string line;
  {
    std::ifstream in(path);
    std::getline(in, line);
  }
  EXPECT_EQ(line, "through the handle");
  std::filesystem::remove(path);
}
#endif

}  // namespace
}  // namespace util
