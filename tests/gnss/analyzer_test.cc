#include "gnss/analyzer.h"

#include <gtest/gtest.h>

#include <regex>

#include "gnss/obs.h"
#include "support/capture_logger.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"

namespace gnss {
namespace {

using testsupport::Captured;

// Messages with the clock-dependent delay masked.
std::vector<std::string> Messages(const std::vector<Captured>& c) {
  static const std::regex between("between:[0-9.]+");
  std::vector<std::string> m;
  for (const auto& x : c) m.push_back(std::regex_replace(x.msg, between, "between:*"));
  return m;
}

std::vector<std::string> Analyse(const std::vector<uint8_t>& data, size_t split, size_t block) {
  testsupport::ScopedCapture cap;
  auto ana = NewGnssRtcmAnalyzer("");
  ana->StartT = util::Time::FromCivil(2022, 12, 13, 1, 9, 0);
  std::span<const uint8_t> all(data);
  if (split > 0) ana->InputBuf(all.first(split));
  for (size_t off = split; off < data.size(); off += block) {
    ana->InputBuf(all.subspan(off, std::min(block, data.size() - off)));
  }
  return Messages(cap.logger().Take());
}

// A frame split anywhere, or fed byte by byte, gives the same report.
TEST(GnssRtcmAnalyzer, ReportDoesNotDependOnBlockBoundaries) {
  const auto data = testsupport::ReadAll(testsupport::DataPath("pygpsdata-MIXED-RTCM3BADCRC.log"));
  ASSERT_FALSE(data.empty());
  const auto whole = Analyse(data, 0, data.size());
  ASSERT_FALSE(whole.empty());
  for (size_t split = 1; split < data.size(); ++split) {
    ASSERT_EQ(Analyse(data, split, data.size()), whole) << "split at " << split;
  }
  EXPECT_EQ(Analyse(data, 0, 1), whole);
}

TEST(GnssRtcmAnalyzer, ErrorLinesBypassThePrintHook) {
  testsupport::ScopedCapture cap;
  auto ana = NewGnssRtcmAnalyzer("");
  ana->OnPrint = [](uint16_t, uint32_t, int, std::string_view) { return false; };
  ana->InputBuf(testsupport::ReadAll(testsupport::DataPath("pygpsdata-MIXED-RTCM3BADCRC.log")));
  const auto lines = cap.logger().Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, logging::kLevelError);
  EXPECT_NE(lines[0].msg.find("]RTCM ERR:[]CRC校验失败,"), std::string::npos) << lines[0].msg;
}

TEST(GnssRtcmAnalyzer, UnsupportedLine) {
  testsupport::ScopedCapture cap;
  auto ana = NewGnssRtcmAnalyzer("");
  std::vector<std::tuple<uint16_t, uint32_t, int>> seen;
  ana->OnPrint = [&](uint16_t id, uint32_t tow, int level, std::string_view) {
    seen.emplace_back(id, tow, level);
    return true;
  };
  // Message 1070 in a short frame: sync reads the zero storage beyond it.
  const std::vector<uint8_t> f = testsupport::MakeFrame({0x42, 0xE0});
  ana->InputBuf(f);
  const auto lines = cap.logger().Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, logging::kLevelInfo);
  EXPECT_EQ(lines[0].msg, "[]不支持的msmtype:1070, sync:0, raw:" + BufToHexStr(f, 0, ""));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_tuple(uint16_t{1070}, uint32_t{0}, kPrintUnsupported));
}

// A GLONASS MSM4 (1084) or MSM7 (1087) of slot 9, signal 1C, one cell; the
// MSM7 sends `extInfo` (k + 7).
std::vector<uint8_t> GloSlot9(uint16_t msg, int extInfo) {
  testsupport::BitWriter b;
  b.Put(msg, 12).Put(1, 12).Put(3600000, 30).Put(0, 1 + 3 + 7 + 2 + 2 + 1 + 3);
  b.Put(uint64_t{1} << (64 - 9), 64).Put(uint32_t{1} << 30, 32).Put(1, 1);
  if (msg == 1084) {
    b.Put(70, 8).Put(100, 10).PutS(1000, 15).PutS(5000, 22).Put(7, 4).Put(0, 1).Put(40, 6);
  } else {
    b.Put(70, 8).Put(static_cast<uint64_t>(extInfo), 4).Put(100, 10).PutS(12, 14);
    b.PutS(1000, 20).PutS(5000, 24).Put(7, 10).Put(0, 1).Put(640, 10).PutS(3, 15);
  }
  return testsupport::MakeFrame(b.Bytes());
}

// A 1020 of slot 9 on channel k.
std::vector<uint8_t> Glo1020Slot9(int k) {
  testsupport::BitWriter b;
  b.Put(1020, 12).Put(9, 6).Put(static_cast<uint64_t>(k + 7), 5);
  std::vector<uint8_t> p = b.Bytes();
  p.resize(45, 0);
  return testsupport::MakeFrame(p);
}

// An MSM4's GLONASS phases in cycles take the channel the stream gave for the
// slot before it (MSM7 satellite info or a 1020), the fixed slot table only
// when it gave none: slot 9 sends k = -2 where the table says -6.
TEST(GnssRtcmAnalyzer, Msm4GlonassPhasesTakeTheStreamsChannel) {
  const double phaseM =
      70 * 299792.458 + 100 / 1024.0 * 299792.458 + 5000 / 536870912.0 * 299792.458;
  struct Case {
    const char* name;
    std::vector<uint8_t> before;
    int k;
  } cases[] = {
      {"no channel in the stream", {}, -6},
      {"MSM7 satellite info", GloSlot9(1087, 5), -2},
      {"1020 ephemeris", Glo1020Slot9(-2), -2},
      {"MSM7 info out of range, then 1020",
       [] {
         auto a = GloSlot9(1087, 15);
         auto e = Glo1020Slot9(1);
         a.insert(a.end(), e.begin(), e.end());
         return a;
       }(),
       1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = c.before;
    const auto m4 = GloSlot9(1084, 0);
    data.insert(data.end(), m4.begin(), m4.end());
    const auto lines = Analyse(data, 0, data.size());
    const double cycles = phaseM / (299792458.0 / (1602e6 + 562500.0 * c.k));
    const std::string want = "\t1C\t";
    std::string details;
    for (const std::string& l : lines) {
      if (l.find("]details:") != std::string::npos) details = l;  // the MSM4's is the last
    }
    ASSERT_FALSE(details.empty()) << c.name;
    EXPECT_NE(details.find(RinexFormatFloat(cycles)), std::string::npos) << c.name << "\n"
                                                                         << details;
  }
}

}  // namespace
}  // namespace gnss
