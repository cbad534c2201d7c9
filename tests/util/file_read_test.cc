#include "util/file_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "util/strconv.h"

namespace util {
namespace {

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() / "rtcmscope-file-read-test.bin").string();
    std::ofstream f(path_, std::ios::binary);
    for (int i = 0; i < 10000; ++i) f.put(static_cast<char>(i & 0xFF));
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

TEST_F(FileReadTest, BlocksOffsetsAndStop) {
  std::vector<uint8_t> buf(4096);
  auto getBuf = [&] { return std::span<uint8_t>(buf); };
  std::vector<size_t> sizes;
  std::vector<uint8_t> firsts;
  auto r = ReadFileBlockBuf(
      path_,
      [&](std::span<const uint8_t> b) {
        sizes.push_back(b.size());
        firsts.push_back(b[0]);
        return true;
      },
      getBuf);
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.count, 10000);
  EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 1808}));

  firsts.clear();
  r = ReadFileBlockBufOffset(
      path_, 300,
      [&](std::span<const uint8_t> b) {
        firsts.push_back(b[0]);
        return true;
      },
      getBuf);
  EXPECT_EQ(r.count, 9700);
  EXPECT_EQ(firsts[0], 300 & 0xFF);

  // A block that onBlock refuses is not counted.
  int calls = 0;
  r = ReadFileBlockBuf(
      path_, [&](std::span<const uint8_t>) { return ++calls < 2; }, getBuf);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.count, 4096);
  EXPECT_TRUE(r.error.empty());
}

TEST_F(FileReadTest, OpenAndReadErrorsCarryTheReason) {
  std::vector<uint8_t> buf(4096);
  auto getBuf = [&] { return std::span<uint8_t>(buf); };
  auto never = [](std::span<const uint8_t>) { return true; };
  auto r = ReadFileBlockBuf(path_ + ".missing", never, getBuf);
  EXPECT_EQ(r.count, 0);
  EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
}

// A directory given as the file: the system's own reason, which differs.
#ifndef _WIN32
TEST_F(FileReadTest, PosixOnly_DirectoryIsReportedAsDirectory) {
  const std::string want = "directory";
#else
TEST_F(FileReadTest, WindowsOnly_DirectoryIsReportedAsPermissionDenied) {
  const std::string want = "Permission denied";
#endif
  std::vector<uint8_t> buf(4096);
  const auto r = ReadFileBlockBuf(
      std::filesystem::temp_directory_path().string(),
      [](std::span<const uint8_t>) { return true; }, [&] { return std::span<uint8_t>(buf); });
  EXPECT_EQ(r.count, 0);
  EXPECT_NE(r.error.find(want), std::string::npos) << r.error;
}

TEST(StrToIntDef, Cases) {
  struct C {
    const char* text;
    int want;
  } cases[] = {
      {"1", 1},
      {"-42", -42},
      {"+7", 7},
      {"12a", -1},
      {"", -1},
      {" 1", -1},
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"-2147483648", INT32_MIN},
      {"0x10", -1},
      {"+-5", -1},
      {"-+5", -1},
      {"+", -1},
      {"--5", -1},
  };
  for (const C& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.want) << c.text;
}

}  // namespace
}  // namespace util
