// The file calls the log writer's locking rests on, on the real file system:
// two opens of one file exclude each other even inside one process, and a
// locked open file can still be renamed (Windows refuses that by default).
#include "util/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_path.h"

namespace util {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& p) {
  std::ifstream in(FsPath(p), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FileLockTest, TwoOpensExcludeEachOtherAndTheLockedFileCanBeRenamed) {
  const std::string dir = testsupport::MakeTempDir("rtcmscope-lock");
  const std::string path = dir + "/app.log";

  EXPECT_TRUE(OpenFileToLock(path).status().IsNotFound());
  const StatusOr<int> opened = OpenNewAppendFile(path);
  ASSERT_TRUE(opened.ok()) << opened.status();
  const int writer = opened.value();
  EXPECT_TRUE(OpenNewAppendFile(path).status().IsAlreadyExists());
  EXPECT_EQ(TryLockFile(writer).value_or(LockResult::kBusy), LockResult::kHeld);

  const StatusOr<int> opened2 = OpenFileToLock(path);
  ASSERT_TRUE(opened2.ok()) << opened2.status();
  const int other = opened2.value();
  EXPECT_EQ(TryLockFile(other).value_or(LockResult::kHeld), LockResult::kBusy);

  ASSERT_TRUE(RenameReplacing(path, path + ".1").ok());
  EXPECT_FALSE(IsSameFile(writer, path));
  EXPECT_TRUE(IsSameFile(writer, path + ".1"));
  EXPECT_TRUE(IsSameFile(other, path + ".1"));
  // The writer follows its file, and the lock does not stand in the way of appending.
  EXPECT_EQ(WriteSomeFd(writer, "line\n").value_or(0), 5u);

  UnlockFile(writer);
  EXPECT_EQ(TryLockFile(other).value_or(LockResult::kBusy), LockResult::kHeld);
  UnlockFile(other);
  CloseFd(other);
  CloseFd(writer);
  EXPECT_EQ(Read(path + ".1"), "line\n");
  EXPECT_FALSE(fs::exists(FsPath(path)));
  fs::remove_all(FsPath(dir));
}

}  // namespace
}  // namespace util
