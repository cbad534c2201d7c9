#include "gnss/analyzer.h"

#include <gtest/gtest.h>

#include <regex>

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

}  // namespace
}  // namespace gnss
