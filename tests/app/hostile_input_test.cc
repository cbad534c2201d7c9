// Hostile inputs through the built tool: each must end in a clean run with the
// exit status the README gives, no crash and no sanitizer report, and every
// frame with a good CRC still reported (counted by the independent scanner).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testsupport::BitWriter;
using testsupport::DataPath;
using testsupport::FlipByte;
using testsupport::MakeFrame;
using testsupport::ReadAll;
using testsupport::RunTool;
using testsupport::SplitLines;

// A capture small enough to cut at every 97th byte, and a larger one sampled.
constexpr const char* kSmall = "pygpsdata-NTRIP-USCL00CHL0.log";
constexpr const char* kLarge = "20221213-010900.rtcm";

// An MSM header of `msgid` with `nsat` satellites and `nsig` signals; the cell
// mask (all set) follows only where the header allows one, then `body` bytes.
Bytes Msm(uint16_t msgid, int nsat, int nsig, size_t body) {
  BitWriter b;
  b.Put(msgid, 12);
  b.Put(7, 12);          // station
  b.Put(345600000, 30);  // epoch
  b.Put(0, 1 + 3 + 7 + 2 + 2 + 1 + 3);
  b.Put(nsat >= 64 ? ~uint64_t{0} : ((uint64_t{1} << nsat) - 1) << (64 - nsat), 64);
  b.Put(((uint64_t{1} << nsig) - 1) << (32 - nsig), 32);
  if (nsat * nsig <= 64) b.Put(~uint64_t{0}, nsat * nsig);
  Bytes p = b.Bytes();
  for (size_t i = 0; i < body; ++i) p.push_back(static_cast<uint8_t>(i * 37));
  return p;
}

// A 1033 whose five counts are all 255; the texts run past the message end.
Bytes Descriptor255() {
  BitWriter b;
  b.Put(1033, 12);
  b.Put(7, 12);
  b.Put(255, 8);
  for (int i = 0; i < 255; ++i) b.Put('A', 8);
  b.Put(1, 8);  // setup ID
  b.Put(255, 8);
  for (int i = 0; i < 255; ++i) b.Put('S', 8);
  b.Put(255, 8);
  for (int i = 0; i < 255; ++i) b.Put('R', 8);
  b.Put(255, 8);
  Bytes p = b.Bytes();
  p.resize(1023, 'F');  // the firmware text is cut by the frame, the serial count is never reached
  return p;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void WriteBytes(const fs::path& p, const Bytes& d) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

struct Outcome {
  int status;
  size_t frame_lines = 0;  // raw lines of handled messages + unsupported lines
  size_t err_lines = 0;
  size_t time_lines = 0;
  std::string all;
};

Outcome RunOn(const fs::path& file) {
  const auto r =
      RunTool({"-rtcmfile", testsupport::Utf8(file), "-rtcm-start", "2022-12-13 01:09:00"});
  Outcome o{r.status};
  o.all = r.out + r.err;
  for (const std::string& l : SplitLines(r.out)) {
    o.frame_lines += l.find("] []raw:") != std::string::npos ||
                     l.find("] []不支持的msmtype:") != std::string::npos;
    o.err_lines += l.find("]RTCM ERR:") != std::string::npos;
    o.time_lines += l.find("] time consume:") != std::string::npos;
  }
  return o;
}

// A readable file: status 0, every good frame reported, every bad CRC reported.
void ExpectCleanRun(const fs::path& file, const Bytes& data, const std::string& what) {
  const Outcome o = RunOn(file);
  const testsupport::ScanCounts want = testsupport::ScanFrames(data);
  EXPECT_EQ(o.status, 0) << what << "\n" << o.all.substr(0, 2000);
  EXPECT_EQ(o.frame_lines, want.good) << what;
  EXPECT_EQ(o.err_lines, want.crc_fail) << what;
  EXPECT_EQ(o.time_lines, 1u) << what;
  EXPECT_EQ(o.all.find("Sanitizer"), std::string::npos) << what << "\n" << o.all.substr(0, 4000);
  EXPECT_EQ(o.all.find("runtime error"), std::string::npos) << what << "\n"
                                                            << o.all.substr(0, 4000);
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rtcmscope-hostile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(HostileInput, ContentTable) {
  const Bytes large = ReadAll(DataPath(kLarge));
  ASSERT_GT(large.size(), 100000u);
  std::mt19937 rng(12345);
  Bytes random(10 * 1000 * 1000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  Bytes flipped = large;
  for (size_t i = 999; i < flipped.size(); i += 1000) flipped[i] ^= 0xFF;
  const Bytes good = MakeFrame(Msm(1077, 2, 2, 40));  // a frame after each hostile one
  struct Case {
    const char* name;
    Bytes data;
    size_t min_good = 0;  // frames built into the case, as a check on the case itself
  } cases[] = {
      {"empty", {}},
      {"one byte", {0xD3}},
      {"all D3", Bytes(65536, 0xD3)},
      {"all 00", Bytes(65536, 0x00)},
      {"random 10 MB", random},
      {"every 1000th byte flipped", flipped},
      {"length 1023 frames",
       Concat({MakeFrame(Msm(1077, 3, 3, 1023 - Msm(1077, 3, 3, 0).size())), good,
               MakeFrame(Msm(1074, 3, 3, 1023 - Msm(1074, 3, 3, 0).size())), good,
               MakeFrame(Concat({{0xFF, 0xF0}, Bytes(1021, 0x55)})), good}),
       6},
      {"length 1023 frame with a bad CRC",
       [&] {
         const Bytes f = MakeFrame(Bytes(1023, 0x42));
         return Concat({FlipByte(f, f.size() - 1), good});
       }(),
       1},
      {"MSM with satellites x signals > 64",
       Concat({MakeFrame(Msm(1077, 20, 4, 100)), good, MakeFrame(Msm(1074, 64, 32, 200)), good,
               MakeFrame(Msm(1127, 9, 8, 0)), good}),
       6},
      {"MSM whose body is shorter than its masks", Concat({MakeFrame(Msm(1087, 10, 6, 5)), good}),
       2},
      {"1033 with counts 255", Concat({MakeFrame(Descriptor255()), good}), 2},
      {"1005 shorter than its fields", Concat({MakeFrame({0x3E, 0xD0, 0x07}), good}), 2},
  };
  for (const Case& c : cases) {
    const fs::path f = dir_ / "input.rtcm3";
    WriteBytes(f, c.data);
    ASSERT_GE(testsupport::ScanFrames(c.data).good, c.min_good) << c.name;
    ExpectCleanRun(f, c.data, c.name);
  }
}

// A message number followed by `bytes` - 2 bytes of `fill`, whose low nibble
// also ends the second byte.
Bytes Numbered(uint16_t msg, size_t bytes, uint8_t fill) {
  BitWriter b;
  b.Put(msg, 12).Put(fill & 0x0F, 4);
  Bytes p = b.Bytes();
  p.resize(bytes, fill);
  return p;
}

// Ephemerides, legacy observables, MSMs, system messages and SSR that are short,
// long or count more than they hold, each followed by a real 1019: with -json every
// one of them is a frame with decode_error, the 1019 after it decodes whole.
TEST_F(HostileInput, DecodedMessagesShortLongAndOverCounted) {
  Bytes real1019;
  const Bytes capture = ReadAll(DataPath(kLarge));
  for (std::span<const uint8_t> f : testsupport::GoodFrames(capture)) {
    if (testsupport::MsgNumber(f) == 1019) {
      real1019.assign(f.begin(), f.end());
      break;
    }
  }
  ASSERT_FALSE(real1019.empty());
  std::vector<Bytes> hostile;
  for (uint16_t m : {1001, 1002, 1003, 1004, 1009, 1010, 1011, 1012, 1013, 1019, 1020, 1029, 1032,
                     1041, 1042, 1044, 1045, 1046, 1230}) {
    hostile.push_back(Numbered(m, 2, 0xFF));  // the message number and nothing else
    hostile.push_back(Numbered(m, 9, 0xFF));  // counts of 31 (or 255 bytes of text)
    Bytes over = Numbered(m, 1023, 0x00);     // counts of 0, the rest of a full frame over
    over.back() = 0x55;                       // not all padding
    hostile.push_back(over);
  }
  // MSM numbers the rtcm layer alone decodes (NavIC MSM4/MSM7 among them):
  // short, masks of 64 x 32 cells, and bytes over behind an empty one.
  for (uint16_t m : {1071, 1082, 1093, 1105, 1116, 1131, 1134, 1137}) {
    hostile.push_back(Numbered(m, 9, 0xFF));
    hostile.push_back(Numbered(m, 40, 0xFF));
    Bytes over = Numbered(m, 1023, 0x00);
    over.back() = 0x55;
    hostile.push_back(over);
  }
  // SSR, each layout: the GPS, GLONASS and QZSS (4-bit count) ones and the
  // other systems', and IGS SSR subtypes with a satellite list.
  for (uint16_t m = 1057; m <= 1263; m = m == 1068 ? 1240 : m + 1) {
    hostile.push_back(Numbered(m, 2, 0xFF));
    hostile.push_back(Numbered(m, 9, 0xFF));
    Bytes over = Numbered(m, 1023, 0x00);
    over.back() = 0x55;
    hostile.push_back(over);
  }
  for (uint8_t subtype : {21, 43, 65, 86, 107, 124}) {
    const auto igs = [&](size_t bytes, uint8_t fill) {
      BitWriter b;
      b.Put(4076, 12).Put(1, 3).Put(subtype, 8).Put(fill & 1, 1);
      Bytes p = b.Bytes();
      p.resize(bytes, fill);
      return p;
    };
    hostile.push_back(igs(3, 0xFF));   // the header cut
    hostile.push_back(igs(11, 0xFF));  // 63 satellites promised
    Bytes over = igs(1023, 0x00);
    over.back() = 0x55;
    hostile.push_back(over);
  }
  Bytes data;
  for (const Bytes& p : hostile) {
    const Bytes f = MakeFrame(p);
    data.insert(data.end(), f.begin(), f.end());
    data.insert(data.end(), real1019.begin(), real1019.end());
  }
  const fs::path file = dir_ / "decoded.rtcm3";
  WriteBytes(file, data);
  const auto r = RunTool({"-rtcmfile", testsupport::Utf8(file), "-rtcm-start",
                          "2022-12-13 01:09:00", "-quiet", "-json", "-"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 4000);
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err.substr(0, 4000);
  size_t failed = 0, whole = 0;
  for (const std::string& l : SplitLines(r.out)) {
    const nlohmann::json o = nlohmann::json::parse(l, nullptr, false);
    ASSERT_FALSE(o.is_discarded()) << l.substr(0, 300);
    if (o["kind"] != "frame") continue;
    if (o.value("decode_error", false)) {
      ++failed;
    } else {
      EXPECT_EQ(o["msg"], 1019) << l.substr(0, 300);
      EXPECT_TRUE(o.contains("sqrt_a")) << l.substr(0, 300);
      ++whole;
    }
  }
  EXPECT_EQ(failed, hostile.size());
  EXPECT_EQ(whole, hostile.size());
}

// Every 97th byte of the small capture; for the large one (1 500 such points,
// too slow as child processes) 24 of them spread over the file.
TEST_F(HostileInput, TruncatedCaptures) {
  const Bytes small = ReadAll(DataPath(kSmall));
  const Bytes large = ReadAll(DataPath(kLarge));
  ASSERT_FALSE(small.empty());
  std::vector<std::pair<const Bytes*, size_t>> cuts;
  for (size_t n = 97; n < small.size(); n += 97) cuts.push_back({&small, n});
  const size_t points = large.size() / 97;
  for (size_t k = 0; k < 24; ++k) cuts.push_back({&large, (1 + k * points / 24) * 97});
  for (const auto& [src, n] : cuts) {
    const Bytes part(src->begin(), src->begin() + static_cast<std::ptrdiff_t>(n));
    const fs::path f = dir_ / "cut.rtcm3";
    WriteBytes(f, part);
    ExpectCleanRun(f, part,
                   (src == &small ? std::string(kSmall) : std::string(kLarge)) + " cut at " +
                       std::to_string(n));
  }
}

TEST_F(HostileInput, PathWithSpacesAndNonAscii) {
  const Bytes data = ReadAll(DataPath(kLarge));
  const fs::path sub = dir_ / "station data 数据 ü";
  fs::create_directories(sub);
  const fs::path f = sub / "观测 file (1).rtcm3";
  WriteBytes(f, data);
  ExpectCleanRun(f, data, testsupport::Utf8(f));
}

// Files that cannot be read: status 1 and a line naming the file.
void ExpectUnreadable(const fs::path& p) {
  const Outcome o = RunOn(p);
  EXPECT_EQ(o.status, 1) << p;
  EXPECT_NE(o.all.find(testsupport::Utf8(p)), std::string::npos) << o.all;
  EXPECT_EQ(o.frame_lines, 0u) << p;
  EXPECT_EQ(o.time_lines, 1u) << p;
}

TEST_F(HostileInput, DirectoryAsFile) { ExpectUnreadable(dir_); }

TEST_F(HostileInput, FileWithoutReadPermission) {
  const fs::path locked = dir_ / "locked.rtcm3";
  WriteBytes(locked, ReadAll(DataPath(kSmall)));
  fs::permissions(locked, fs::perms::none);
  if (std::ifstream(locked).is_open()) {
    GTEST_SKIP() << "permissions do not keep this user from reading (root, or Windows)";
  }
  ExpectUnreadable(locked);
}

}  // namespace
