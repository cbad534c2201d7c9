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

  EXPECT_EQ(OpenFileToLock(path).failure, OpenFailure::kMissing);
  const OpenedFd writer = OpenNewAppendFile(path);
  ASSERT_GE(writer.fd, 0) << writer.err;
  const OpenedFd again = OpenNewAppendFile(path);
  EXPECT_EQ(again.fd, -1);
  EXPECT_EQ(again.failure, OpenFailure::kNameTaken);
  EXPECT_EQ(TryLockFile(writer.fd).first, LockResult::kHeld);

  const OpenedFd other = OpenFileToLock(path);
  ASSERT_GE(other.fd, 0) << other.err;
  EXPECT_EQ(TryLockFile(other.fd).first, LockResult::kBusy);

  ASSERT_TRUE(RenameReplacing(path, path + ".1").ok());
  EXPECT_FALSE(IsSameFile(writer.fd, path));
  EXPECT_TRUE(IsSameFile(writer.fd, path + ".1"));
  EXPECT_TRUE(IsSameFile(other.fd, path + ".1"));
  // The writer follows its file, and the lock does not stand in the way of appending.
  EXPECT_EQ(WriteSomeFd(writer.fd, "line\n").value_or(0), 5u);

  UnlockFile(writer.fd);
  EXPECT_EQ(TryLockFile(other.fd).first, LockResult::kHeld);
  UnlockFile(other.fd);
  CloseFd(other.fd);
  CloseFd(writer.fd);
  EXPECT_EQ(Read(path + ".1"), "line\n");
  EXPECT_FALSE(fs::exists(FsPath(path)));
  fs::remove_all(FsPath(dir));
}

}  // namespace
}  // namespace util
