#include "util/file_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_path.h"

namespace util {
namespace {

struct PathCase {
  const char* in;
  const char* want;
};

TEST(FilePathTest, ExtractFilePath) {
  const PathCase cases[] = {
      {"C:\\logs\\a.log", "C:/logs"},
      {"a.log", "."},
      {"/a.log", "/"},
      {"x\\y\\..\\z\\f", "x/z"},
      {"", "."},
      {"log/a-x.log", "log"},
      {"a//b/./c/", "a/b/c"},
      {"../../a/f", "../../a"},
      {"a/../../f", ".."},
      {"/../x/f", "/x"},
      {"dir\\", "dir"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(ExtractFilePath(c.in), c.want) << c.in;
}

TEST(FilePathTest, PathBase) {
  const PathCase cases[] = {
      {"C:\\run\\tool.exe", "tool.exe"},
      {"a/b\\c/", "c"},
      {"\\\\", "/"},
      {"///", "/"},
      {"", "."},
      {"name", "name"},
      {"/usr/bin/x", "x"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(PathBase(c.in), c.want) << c.in;
}

TEST(FilePathTest, DeleteFileNameExt) {
  const PathCase cases[] = {
      {"a\\b.c\\d", "a\\b"},  // only "/" stops the search
      {"dir.d/prog", "dir.d/prog"}, {"noext", "noext"}, {"name.", "name"},
      {"a/b.tar.gz", "a/b.tar"},    {"", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(DeleteFileNameExt(c.in), c.want) << c.in;
}

TEST(FilePathTest, ExtractFileNameWithOutPathAndExt) {
  const PathCase cases[] = {
      {"C:\\run\\tool.exe", "tool"}, {"a.tar.gz", "a.tar"},           {".hidden", ""},
      {"C:\\dir.d\\prog", "prog"},   {"/opt/rtcmscope", "rtcmscope"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(ExtractFileNameWithOutPathAndExt(c.in), c.want) << c.in;
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("rtcmscope-fp"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(FileSystemTest, ExistsForFilesAndDirectories) {
  const std::string file = dir_ + "/f.txt";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileIsExists(file));
  EXPECT_TRUE(FileIsExists(dir_));
  EXPECT_FALSE(FileIsExists(dir_ + "/missing"));
  struct ExistsCase {
    std::string path;
    bool exists;
  };
  // A path through a file is "does not exist", not an error.
  for (const ExistsCase& c : {ExistsCase{file, true}, ExistsCase{dir_ + "/missing", false},
                              ExistsCase{file + "/below", false}}) {
    const StatusOr<bool> got = PathExists(c.path);
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.status();
    EXPECT_EQ(got.value(), c.exists) << c.path;
  }
}

TEST_F(FileSystemTest, ForceCreatePaths) {
  const std::string deep = dir_ + "/a/b/c";
  EXPECT_TRUE(ForceCreatePath(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(ForceCreatePath(deep));  // already there
  const std::string file = dir_ + "/plain";
  std::ofstream(file) << "x";
  EXPECT_FALSE(ForceCreatePath(file));
  EXPECT_FALSE(ForceCreatePath(file + "/sub"));

  EXPECT_TRUE(ForceCreateFilePath(dir_ + "/x/y/z.log").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/x/y"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x/y/z.log"));
  // An existing directory: nothing created, no error.
  const auto before = std::distance(std::filesystem::directory_iterator(deep),
                                    std::filesystem::directory_iterator());
  EXPECT_TRUE(ForceCreateFilePath(deep + "/f.log").ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep),
                          std::filesystem::directory_iterator()),
            before);
  EXPECT_FALSE(ForceCreateFilePath(file + "/sub/f.log").ok());
}

TEST(FilePathTest, ProgramDirectoryIsWhereTheBinaryIs) {
  const StatusOr<std::string> got = GetCurrentDirectory();
  ASSERT_TRUE(got.ok()) << got.status();
  const std::string dir = got.value();
  EXPECT_EQ(GetExecuteFileDirectory().value_or("(failed)"), dir);
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::exists(dir + kPathSeparator + PathBase(ProgramArgument0())));
  EXPECT_EQ(ExtractFileNameWithOutPathAndExt(ProgramArgument0()), "rtcmscope_tests");
}

#ifndef _WIN32
TEST(FilePathTest, PosixOnly_ProgramDirectoryIsAbsoluteSlashPath) {
  const std::string dir = GetCurrentDirectory().value_or(std::string());
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_TRUE(dir == "/" || dir.back() != '/');
  EXPECT_EQ(dir.find("//"), std::string::npos);
}
#else
TEST(FilePathTest, WindowsOnly_ProgramDirectoryIsDrivePathWithBackslashes) {
  const std::string dir = GetCurrentDirectory().value_or(std::string());
  ASSERT_GE(dir.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(dir[0]))) << dir;
  EXPECT_EQ(dir.substr(1, 2), ":\\") << dir;
  EXPECT_EQ(dir.find('/'), std::string::npos) << dir;
  EXPECT_TRUE(dir.size() == 3 || dir.back() != '\\') << dir;
}
#endif

}  // namespace
}  // namespace util
