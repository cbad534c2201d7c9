// Whole report lines of the tool on real captures, compared with expected files
// that were checked by hand. Only the clock-dependent parts are masked: the log
// line's own time stamp, the delay "between:" and the source tag.
//
// RTCMSCOPE_UPDATE_EXPECTED=1 rewrites the expected files (then check the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/report_text.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"

namespace {

using testsupport::RunTool;

std::string Normalise(const std::string& out) { return testsupport::MaskClock(out); }

struct ReportCase {
  const char* name;
  const char* file;
  const char* start;
  const char* show_start;
  const char* show_end;
  const char* covers;
  const char* options = "";  // more options, blank-separated
};

const ReportCase kCases[] = {
    {"msm7_five_systems_1005_1033", "20221213-010900.rtcm", "2022-12-13 01:09:00",
     "2022-12-13 01:09:30", "2022-12-13 01:09:32", "MSM7 GPS GLO GAL QZS BDS, 1005, 1033"},
    {"msm4_four_systems_1006", "trimble.rtcm", "2020-01-01", "2020-01-03 20:11:17",
     "2020-01-03 20:11:19", "MSM4 GPS GLO GAL BDS, 1006"},
    {"msm7_sbas", "javad.rtcm", "2020-01-01", "2019-12-31 19:35:52", "2019-12-31 19:35:54",
     "MSM7 SBAS, empty QZSS MSM7"},
    {"msm4_sbas", "missing-gps.rtcm", "2020-01-01", "2019-12-29 08:29:51", "2019-12-29 08:29:53",
     "MSM4 SBAS"},
    {"msm4_qzss", "week-rollover-STR24.rtcm3", "2020-01-01", "2019-12-28 23:50:10",
     "2019-12-28 23:50:12", "MSM4 QZSS"},
    {"msm7_invalid_fine_pseudorange", "beidou_invalid_fine_pseudorange.rtcm", "2020-01-01", "", "",
     "MSM7 fine pseudoranges marked invalid: blank columns, not numbers"},
    {"msm3_unsupported", "pygpsdata-RTCMMSM3.log", "2020-01-01", "", "",
     "MSM3 without -decode-all: the unsupported line"},
    {"decode_all_msm1", "1071_frame.bin", "2020-01-01", "", "",
     "MSM1 GPS: pseudoranges modulo 1 ms, the phase, lock, half-cycle and CNR columns blank",
     "-decode-all"},
    {"decode_all_msm2", "1072_frame.bin", "2020-01-01", "", "",
     "MSM2 GPS: the pseudorange and CNR columns blank", "-decode-all"},
    {"decode_all_msm3", "pygpsdata-RTCMMSM3.log", "2020-01-01", "", "",
     "MSM3 GPS GLO GAL: the CNR column blank; GLONASS phases by the slot table", "-decode-all"},
    {"decode_all_msm5", "pygpsdata-NTRIP.log", "2022-06-01", "", "2022-06-02 11:22:56",
     "MSM5 GPS GLO GAL BDS, GLONASS phases by the channels sent", "-decode-all"},
    {"decode_all_msm6_navic", "pygpsdata-NTRIP-USCL00CHL0.log", "2024-03-14", "", "",
     "MSM6 of seven systems, an empty NavIC MSM7", "-decode-all"},
    {"decode_all_navic", "20221213-010900.rtcm", "2022-12-13 01:09:00", "2022-12-13 01:09:30",
     "2022-12-13 01:09:32", "NavIC MSM7 (L5)", "-decode-all -msgtypes 1137"},
};

TEST(Report, MatchesHandCheckedExpectedFiles) {
  const bool update = std::getenv("RTCMSCOPE_UPDATE_EXPECTED") != nullptr;
  for (const ReportCase& c : kCases) {
    std::vector<std::string> args = {"-rtcmfile",   testsupport::DataPath(c.file),
                                     "-rtcm-start", c.start,
                                     "-show-start", c.show_start,
                                     "-show-end",   c.show_end};
    std::istringstream more(c.options);
    for (std::string o; more >> o;) args.push_back(o);
    const auto r = RunTool(args);
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_NE(r.out.find("time consume:"), std::string::npos);
    const std::string got = Normalise(r.out);
    const std::string path = testsupport::DataPath(std::string("expected/") + c.name + ".txt");
    if (update) {
      std::ofstream(path, std::ios::binary) << got;
      continue;
    }
    const std::string want = testsupport::Slurp(path);
    ASSERT_FALSE(want.empty()) << path;
    EXPECT_EQ(got, want) << c.name << " (" << c.covers << ")";
  }
}

// Lines whose message time equals a bound are left out; station lines follow
// the time of the last MSM message.
TEST(Report, TimeWindowKeepsExactlyTheMessagesInside) {
  const std::string file = testsupport::DataPath("20221213-010900.rtcm");
  const auto all = RunTool({"-rtcmfile", file, "-rtcm-start", "2022-12-13 01:09:00"});
  const auto cut = RunTool({"-rtcmfile", file, "-rtcm-start", "2022-12-13 01:09:00", "-show-start",
                            "2022-12-13 01:09:40", "-show-end", "2022-12-13 01:09:50"});
  ASSERT_EQ(all.status, 0);
  ASSERT_EQ(cut.status, 0);
  // Every record of the full report, tagged with the time of its message.
  const std::regex msgTime(R"(\]msgid:\d+, t:(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d))");
  std::vector<std::string> want;
  std::string current;
  for (const auto& rec : testsupport::SplitLines(Normalise(all.out))) {
    std::smatch m;
    if (std::regex_search(rec, m, msgTime)) current = m[1];
    if (rec.rfind("[*] ", 0) == 0 && rec.find("RTCM ERR") == std::string::npos &&
        !current.empty() && current > "2022-12-13 01:09:40" && current < "2022-12-13 01:09:50") {
      want.push_back(rec);
    }
  }
  std::vector<std::string> got;
  for (const auto& rec : testsupport::SplitLines(Normalise(cut.out))) {
    if (rec.rfind("[*] ", 0) == 0) got.push_back(rec);
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got, want);
  EXPECT_GT(testsupport::CountContaining(cut.out, "]msgid:1005"), 0u);
  EXPECT_EQ(testsupport::CountContaining(cut.out, "t:2022-12-13 01:09:40"), 0u);
  EXPECT_EQ(testsupport::CountContaining(cut.out, "t:2022-12-13 01:09:50"), 0u);
}

}  // namespace
