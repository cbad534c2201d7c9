#include "input/file_source.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "input/growing_file_source.h"
#include "input/open_source.h"
#include "support/rtcm_scan.h"
#include "support/temp_path.h"

namespace {

using namespace std::chrono_literals;
using input::ReadStatus;

TEST(FileSource, RegularFileComesInWholeBlocks) {
  // Larger than the read-ahead, and not a multiple of it.
  const std::string path = testsupport::DataPath("20190120_1956_rover.023");
  const auto want = testsupport::ReadAll(path);
  auto opened = input::FileSource::Open(path);
  ASSERT_TRUE(opened.ok()) << opened.status();
  auto src = std::move(opened).value();
  EXPECT_TRUE(src->regular());
  EXPECT_EQ(src->Name(), path);
  std::vector<uint8_t> got;
  std::vector<size_t> sizes;
  std::array<uint8_t, 4096> buf;
  for (;;) {
    const auto r = src->Read(buf, 200ms);
    if (r.status == ReadStatus::kEnd) break;
    ASSERT_EQ(r.status, ReadStatus::kData);
    sizes.push_back(r.size);
    got.insert(got.end(), buf.begin(), buf.begin() + static_cast<long>(r.size));
  }
  EXPECT_EQ(got, want);
  ASSERT_EQ(sizes.size(), (want.size() + 4095) / 4096);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 4096u) << i;
}

TEST(FileSource, OpenErrorIsTheSystemsReason) {
  const auto opened = input::FileSource::Open(testsupport::DataPath("no-such-file.rtcm"));
  EXPECT_FALSE(opened.ok());
  const std::string error = opened.status().message();
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  input::SourceOptions o;
  o.input = input::InputName::File(testsupport::DataPath("no-such-file.rtcm"));
  EXPECT_EQ(input::OpenSource(o, nullptr).status().message(), error);
}

class GrowingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path;
    const int fd = testsupport::MakeTempFile("rtcmscope-growing", path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = path;
  }
  void TearDown() override { std::filesystem::remove(path_); }
  void Write(const std::string& bytes, bool append = true) {
    std::ofstream(path_, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << bytes;
  }
  // Reads until bytes come or `max` reads have given nothing.
  std::string ReadSome(input::ByteSource& s, ReadStatus* last = nullptr) {
    std::array<uint8_t, 4096> buf;
    for (int i = 0; i < 100; ++i) {
      const auto r = s.Read(buf, 200ms);
      if (last) *last = r.status;
      if (r.status == ReadStatus::kData)
        return std::string(buf.begin(), buf.begin() + static_cast<long>(r.size));
      if (r.status != ReadStatus::kRetry) return std::string();
    }
    return std::string();
  }
  std::string path_;
};

TEST_F(GrowingFile, ReadsWhatIsAppendedAndStartsOverWhenCutBack) {
  Write("first");
  auto opened = input::FileSource::Open(path_);
  ASSERT_TRUE(opened.ok()) << opened.status();
  auto file = std::move(opened).value();
  std::vector<std::string> notices;
  input::GrowingFileSource src(std::move(file),
                               [&](std::string_view l) { notices.emplace_back(l); });
  EXPECT_EQ(ReadSome(src), "first");
  std::array<uint8_t, 16> buf;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(src.Read(buf, 200ms).status, ReadStatus::kRetry)
      << "the end of the file is not the end";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  Write("-second");
  EXPECT_EQ(ReadSome(src), "-second");
  Write("new", false);  // a logger starting its file anew
  ReadStatus last{};
  EXPECT_EQ(ReadSome(src, &last), "");
  EXPECT_EQ(last, ReadStatus::kBreak);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("rtcmscope: ", 0), 0u) << notices[0];
  EXPECT_NE(notices[0].find("cut back to 3 bytes"), std::string::npos) << notices[0];
  EXPECT_EQ(ReadSome(src), "new");
}

TEST_F(GrowingFile, FollowAppliesToRegularFilesOnly) {
  input::SourceOptions o;
  o.input = input::InputName::File(path_);
  o.follow = true;
  auto src = input::OpenSource(o, nullptr);
  ASSERT_TRUE(src.ok()) << src.status();
  EXPECT_TRUE(dynamic_cast<input::GrowingFileSource*>(src.value().get()) != nullptr);
  o.follow = false;
  auto plain = input::OpenSource(o, nullptr);
  ASSERT_TRUE(plain.ok()) << plain.status();
  EXPECT_TRUE(dynamic_cast<input::FileSource*>(plain.value().get()) != nullptr);
}

}  // namespace
