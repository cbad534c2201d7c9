// The inventory options run as a user runs them: the summary, the message
// filters, -quiet and the JSON lines on real captures, and the guards of the
// command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kSample = "20221213-010900.rtcm";
const char* const kSampleStart = "2022-12-13 01:09:00";

// Runs the tool in a scratch directory whose log.xml prints records on the
// console as "[LEVEL] message" (no clock in the lines) or, with `summaryFile`,
// also writes every record to files under logs/.
class InventoryCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("rtcmscope-inventory");
    WriteLogXml("");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteLogXml(const std::string& extraFilters) {
    std::ofstream(fs::path(dir_) / "log.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logging>\n"
           "<filter><type>console</type><level>FINEST</level>"
           "<property name=\"format\">[%L] %M</property></filter>\n"
        << extraFilters << "</logging>\n";
  }
  testsupport::ToolRun Run(std::vector<std::string> args) {
    return testsupport::RunTool(args, dir_);
  }

  std::string dir_;
};

// The records of a console output, "between:" figures blanked (they are
// measured against the clock).
std::vector<std::string> Records(const std::string& out) {
  static const std::regex start(R"(^\[[A-Z]+\] )");
  static const std::regex between(R"(between:[-0-9.]+)");
  std::vector<std::string> recs;
  for (const std::string& line : testsupport::SplitLines(out)) {
    if (std::regex_search(line, start) || recs.empty()) {
      recs.push_back(line);
    } else {
      recs.back() += "\n" + line;
    }
  }
  for (auto& r : recs) r = std::regex_replace(r, between, "between:X");
  return recs;
}

bool IsClosing(const std::string& rec) { return rec.find("time consume:") != std::string::npos; }

// The message number of the frame whose hex text follows "raw:" in `rec`; -1 if none.
int RawMsgId(const std::string& rec) {
  const size_t at = rec.find("raw:");
  if (at == std::string::npos || rec.size() < at + 4 + 10) return -1;
  return std::stoi(rec.substr(at + 4 + 6, 3), nullptr, 16);
}

// The records of a full report grouped by message: every message ends with the
// record that holds its raw frame.
std::vector<std::pair<int, std::vector<std::string>>> ByMessage(
    const std::vector<std::string>& recs) {
  std::vector<std::pair<int, std::vector<std::string>>> msgs;
  std::vector<std::string> cur;
  for (const std::string& r : recs) {
    if (IsClosing(r)) continue;
    cur.push_back(r);
    if (const int id = RawMsgId(r); id >= 0) {
      msgs.emplace_back(id, std::move(cur));
      cur.clear();
    }
  }
  EXPECT_TRUE(cur.empty()) << "records after the last raw frame: " << cur.front();
  return msgs;
}

TEST_F(InventoryCli, FilteredReportIsTheFullReportWithTheOtherMessagesLeftOut) {
  const std::string f = testsupport::DataPath(kSample);
  const auto full = Run({"-rtcmfile", f, "-rtcm-start", kSampleStart});
  ASSERT_EQ(full.status, 0) << full.err;
  const auto msgs = ByMessage(Records(full.out));
  std::set<int> kinds;
  for (const auto& [id, recs] : msgs) kinds.insert(id);
  // MSM, station and unsupported messages are all in the sample.
  for (int id : {1005, 1033, 1077, 1127, 1019, 1137}) ASSERT_TRUE(kinds.count(id)) << id;

  struct C {
    std::vector<std::string> args;
    std::set<int> want;  // empty: every message but `but`
    std::set<int> but;
  } cases[] = {
      {{"-msgtypes", "1005,1033"}, {1005, 1033}, {}},
      {{"-msgtypes", "station"}, {1005, 1033}, {}},
      {{"-msgtypes", "msm7"}, {1077, 1087, 1097, 1117, 1127, 1137}, {}},
      {{"-msgtypes", "1019-1046, 1230"},
       {1019, 1020, 1033, 1041, 1042, 1044, 1045, 1046, 1230},
       {}},
      {{"-exclude-msgtypes", "msm"}, {}, {1077, 1087, 1097, 1117, 1127, 1137}},
      {{"-msgtypes", "MSM", "-exclude-msgtypes", "1127"}, {1077, 1087, 1097, 1117, 1137}, {}},
  };
  for (const C& c : cases) {
    std::vector<std::string> args = {"-rtcmfile", f, "-rtcm-start", kSampleStart};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> want;
    for (const auto& [id, recs] : msgs) {
      const bool keep = c.want.empty() ? !c.but.count(id) : c.want.count(id) > 0;
      if (keep) want.insert(want.end(), recs.begin(), recs.end());
    }
    std::vector<std::string> got = Records(run.out);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(IsClosing(got.back()));
    got.pop_back();
    EXPECT_EQ(got, want) << c.args[1];
  }
}

TEST_F(InventoryCli, QuietKeepsErrorsSummaryAndTheClosingLine) {
  const std::string f = testsupport::DataPath("pygpsdata-MIXED-RTCM3BADCRC.log");
  const auto full = Run({"-rtcmfile", f});
  ASSERT_EQ(full.status, 0);
  std::vector<std::string> errors;
  for (const std::string& r : Records(full.out)) {
    if (r.find("RTCM ERR") != std::string::npos) errors.push_back(r);
  }
  ASSERT_EQ(errors.size(), 1u);

  const auto quiet = Run({"-rtcmfile", f, "-quiet"});
  ASSERT_EQ(quiet.status, 0);
  std::vector<std::string> recs = Records(quiet.out);
  ASSERT_EQ(recs.size(), 2u) << quiet.out;
  EXPECT_EQ(recs[0], errors[0]);
  EXPECT_TRUE(IsClosing(recs[1]));

  const auto both = Run({"-rtcmfile", f, "-quiet", "-summary"});
  recs = Records(both.out);
  EXPECT_EQ(recs.front(), errors[0]);
  EXPECT_THAT(both.out, HasSubstr("[INFO] summary: 1227 bytes read"));
  EXPECT_THAT(both.out, HasSubstr("CRC failures      1 at offsets "));
  EXPECT_TRUE(IsClosing(recs.back()));
  EXPECT_EQ(testsupport::CountContaining(both.out, "raw:"), 0u);
}

// "  <label>  <number>" from the summary's totals.
uint64_t Total(const std::string& out, const std::string& label) {
  const std::regex re("\\[INFO\\]   " + label + " +([0-9]+)");
  std::smatch m;
  if (!std::regex_search(out, m, re)) return ~uint64_t{0};
  return std::stoull(m[1]);
}

TEST_F(InventoryCli, SummaryOfTheSampleAgreesWithTheScanner) {
  const std::string f = testsupport::DataPath(kSample);
  const auto run = Run({"-rtcmfile", f, "-rtcm-start", kSampleStart, "-summary", "-quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto want = testsupport::ScanFrames(testsupport::ReadAll(f));
  EXPECT_EQ(Total(run.out, "good frames"), want.good);
  EXPECT_EQ(Total(run.out, "CRC failures"), want.crc_fail);
  EXPECT_EQ(Total(run.out, "skipped bytes"), want.skipped_bytes);
  EXPECT_THAT(run.out, HasSubstr("incomplete frame  none"));
  std::map<int, uint64_t> counts;
  for (int id : want.good_ids) ++counts[id];
  for (const auto& [id, n] : counts) {
    const std::regex row("\\[INFO\\]   " + std::to_string(id) + " +([0-9]+) ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, row)) << id;
    EXPECT_EQ(std::stoull(m[1]), n) << id;
  }
  EXPECT_THAT(run.out,
              HasSubstr("[INFO] formats: 1005(1),1019(12),1020(30),1033(1),1041(11),1042(1),"
                        "1044(30),1045(10),1046(10),1077(1),1087(1),1097(1),1117(1),1127(1),"
                        "1137(1),1230(30)\r\n"));
  EXPECT_THAT(run.out, HasSubstr("[INFO] systems: GPS+GLO+GAL+BDS+QZS+IRN\r\n"));
  EXPECT_THAT(run.out, HasSubstr("[INFO]   1077     59  26727  2022-12-13 01:09:23  "
                                 "2022-12-13 01:10:21   1.000   1.000   1.000     0  -\r\n"));
  EXPECT_THAT(run.out, HasSubstr("[INFO] station 0: 527 messages, 2022-12-13 01:09:22 to "
                                 "2022-12-13 01:10:21\r\n"));
  EXPECT_THAT(run.out, HasSubstr("receiver firmware   (1033)  \"OM7MR0810RN0000\""));
  // The signals with the cells that carried a value: 11 satellites on 1C and 2W
  // in each of 59 epochs, as the peer's lines count them.
  EXPECT_THAT(run.out,
              HasSubstr("[INFO]   GPS    59      59  1C 649, 2W 649, 2S 531, 5Q 354          "
                        "11: G02 G05 G10 G12 G13 G15 G18 G23 G24 G25 G32\r\n"));
}

TEST_F(InventoryCli, SummaryHasALogTypeOfItsOwn) {
  WriteLogXml(
      "<filter><type>file</type><level>INFO</level>"
      "<property name=\"filename\">logs/run.log</property>"
      "<property name=\"format\">%M</property></filter>\n");
  const auto run = Run({"-rtcmfile", testsupport::DataPath("sept.rtcm"), "-summary"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = testsupport::Slurp((fs::path(dir_) / "logs" / "run.log").string());
  const std::string summary =
      testsupport::Slurp((fs::path(dir_) / "logs" / "run-summary.log").string());
  EXPECT_EQ(testsupport::CountContaining(report, "raw:"), 296u);
  EXPECT_THAT(report, Not(HasSubstr("summary:")));
  EXPECT_THAT(summary, HasSubstr("summary: 97692 bytes read"));
  // The capture ends inside a frame.
  EXPECT_THAT(summary, HasSubstr("incomplete frame  at offset "));
  EXPECT_EQ(testsupport::CountContaining(summary, "raw:"), 0u);
}

TEST_F(InventoryCli, GuardsSayWhatWentWrong) {
  const std::string f = testsupport::DataPath(kSample);
  struct C {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;  // on standard error
    std::string never = "let none of";
  } cases[] = {
      {{"-rtcmfile", f, "-rtcm-start", kSampleStart, "-show-start", "2022-12-13", "01:09:30",
        "-show-end", "2022-12-13 01:09:40"},
       0,
       {"warning: ignored arguments after the options: \"01:09:30\" \"-show-end\" "
        "\"2022-12-13 01:09:40\"",
        "times with a space must be quoted"}},
      {{"-rtcmfile", f, "-rtcm-start", kSampleStart, "-show-start", "2022-12-13 01:10:00",
        "-show-end", "2022-12-13 01:09:30"},
       0,
       {"warning: -show-start 2022-12-13 01:10:00 is not before -show-end 2022-12-13 01:09:30",
        "let none of the 769 messages through"},
       "ignored"},
      {{"-rtcmfile", f, "-rtcm-start", kSampleStart, "-show-start", "2023-01-01 00:00:00"},
       0,
       {"warning: the time window (-show-start 2023-01-01 00:00:00) let none of the 769 messages "
        "through; their MSM times run from 2022-12-13 01:09:22 to 2022-12-13 01:10:21, in GPS "
        "week 2240 taken from -rtcm-start 2022-12-13 01:09:00 (a missing or wrong -rtcm-start is "
        "the usual cause)"},
       "not before"},
      {{"-rtcmfile", f, "-show-end", "2022-12-13 01:10:00"},
       0,
       {"in GPS week ", "taken from the clock (no -rtcm-start given)"},
       "ignored"},
      {{"-rtcmfile", f, "-rtcm-start", kSampleStart, "-show-start", "2022-12-13 01:10:00"}, 0, {}},
      {{"-rtcmfile", f, "-msgtypes", "1005,abc"},
       2,
       {"-msgtypes \"1005,abc\": bad element \"abc\""}},
      {{"-rtcmfile", f, "-exclude-msgtypes", "1077-1074"}, 2, {"bad range \"1077-1074\""}},
      {{"-rtcmfile", f, "-msgtypes", "1005,,1006"}, 2, {"empty element"}},
      {{"-rtcmfile", f, "-msgtypes", "4096"}, 2, {"bad element \"4096\""}},
      {{"-rtcmfile", f, "-msgtypes="}, 2, {"empty element"}},
  };
  for (const C& c : cases) {
    const auto r = Run(c.args);
    const std::string what = c.args.size() > 2 ? c.args[2] + " " + c.args.back() : "";
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    for (const std::string& s : c.says) EXPECT_THAT(r.err, HasSubstr(s)) << what;
    if (c.says.empty()) {
      EXPECT_EQ(r.err, "") << what;
    }
    EXPECT_THAT(r.err, Not(HasSubstr(c.never))) << what;
    const bool ran = r.out.find("time consume:") != std::string::npos;
    EXPECT_EQ(ran, c.status == 0) << what;
  }
}

// A real capture across a week rollover, whose BeiDou MSM7 carry 14 epoch times
// beyond the week (1 073 727 824 ms and on).
TEST_F(InventoryCli, WeeksFollowTheDataAndComeFromTheStream) {
  const std::string f = testsupport::DataPath("week-rollover-STR17.rtcm3");
  auto row = [](const std::string& out, const std::string& msg) {
    for (const std::string& line : testsupport::SplitLines(out)) {
      if (line.starts_with("[INFO]   " + msg + " ")) return line;
    }
    return std::string();
  };
  const auto clock = Run({"-rtcmfile", f, "-quiet", "-summary"});
  EXPECT_THAT(clock.err, HasSubstr("warning: message 1013 dates the stream to GPS week 2009 "
                                   "(2018-07-14 23:50:19), but its times are placed in week "));
  EXPECT_THAT(clock.err, HasSubstr("-rtcm-start auto takes the week from the stream"));

  const auto aut = Run({"-rtcmfile", f, "-quiet", "-summary", "-rtcm-start", "auto"});
  EXPECT_EQ(aut.err,
            "rtcmscope: -rtcm-start auto: GPS week 2009 (2018-07-14 23:50:19) from "
            "message 1013\n");
  // Saturday to Sunday: the times move on into week 2010.
  EXPECT_THAT(row(aut.out, "1077"), HasSubstr("2018-07-14 23:50:18  2018-07-15 00:09:03"));
  // Out-of-range times are no times: a 15 s gap where they were, nothing back in time.
  EXPECT_THAT(row(aut.out, "1127"), HasSubstr("15.000     1  15.000 after 2018-07-14 23:59:59"));
  EXPECT_THAT(aut.out, Not(HasSubstr("back in time")));

  const auto report = Run({"-rtcmfile", f, "-msgtypes", "1127", "-rtcm-start", "auto"});
  EXPECT_THAT(report.out, HasSubstr("msgid:1127, staid:0, tow:1073727824, IODS:0"));
  EXPECT_THAT(report.out, HasSubstr("]msgid:1127, t:2018-07-15 00:00:00, between:"));
}

TEST_F(InventoryCli, VersionAndHelp) {
  for (const char* v : {"-version", "--version"}) {
    const auto r = Run({v});
    EXPECT_EQ(r.status, 0) << v;
    static const std::regex want(
        "rtcmscope [0-9]+\\.[0-9]+\\.[0-9]+ \\(commit ([0-9a-f]{12}(-dirty)?|unknown)\\)\r?\n");
    EXPECT_TRUE(std::regex_match(r.out, want)) << v << ": " << r.out;
    EXPECT_EQ(r.err, "") << v;
  }
  const auto h = Run({"-h"});
  EXPECT_EQ(h.status, 0);
  for (const char* s : {"-summary", "-msgtypes", "-exclude-msgtypes", "-quiet", "-version",
                        "Exit status: 0 the run completed", "2 an option", "Example:"}) {
    EXPECT_THAT(h.out, HasSubstr(s));
  }
}

// Every line of `text` parsed as JSON.
std::vector<nlohmann::json> ParseLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  for (const std::string& l : testsupport::SplitLines(text)) {
    EXPECT_NO_THROW(out.push_back(nlohmann::json::parse(l))) << l.substr(0, 200);
  }
  return out;
}

TEST_F(InventoryCli, JsonOnStandardOutputMovesTheConsoleReportToStandardError) {
  const std::string f = testsupport::DataPath("pygpsdata-MIXED-RTCM3BADCRC.log");
  const auto want = testsupport::ScanFrames(testsupport::ReadAll(f));
  const auto r = Run({"-rtcmfile", f, "-json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, size_t> kinds;
  for (const auto& j : ParseLines(r.out)) ++kinds[j.at("kind").get<std::string>()];
  EXPECT_EQ(kinds["frame"], want.good);
  EXPECT_EQ(kinds["crc_error"], want.crc_fail);
  EXPECT_EQ(testsupport::CountContaining(r.err, "raw:"), want.good);
  EXPECT_EQ(testsupport::CountContaining(r.err, "RTCM ERR"), want.crc_fail);
  EXPECT_EQ(testsupport::CountContaining(r.err, "time consume:"), 1u);
}

TEST_F(InventoryCli, JsonFramesFollowTheFiltersAndTheWindowAsTheReportDoes) {
  const std::string f = testsupport::DataPath(kSample);
  const std::string out = (fs::path(dir_) / "out.jsonl").string();
  const auto r =
      Run({"-rtcmfile", f, "-rtcm-start", kSampleStart, "-json", out, "-msgtypes", "1005,1077",
           "-show-start", "2022-12-13 01:09:30", "-show-end", "2022-12-13 01:09:40"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<int, int> report, json;
  for (const std::string& rec : Records(r.out)) {
    if (const int id = RawMsgId(rec); id >= 0) ++report[id];
  }
  size_t skipped = 0;
  for (const auto& j : ParseLines(testsupport::Slurp(out))) {
    if (j.at("kind") == "skipped") ++skipped;
    if (j.at("kind") != "frame") continue;
    ++json[j.at("msg").get<int>()];
    if (j.contains("epoch")) {
      const std::string t = j.at("epoch");
      EXPECT_GT(t, "2022-12-13T01:09:30") << t;
      EXPECT_LT(t, "2022-12-13T01:09:40") << t;
    }
  }
  EXPECT_EQ(json, report);
  EXPECT_EQ(json[1077], 9);  // 01:09:31 to 01:09:39
  EXPECT_EQ(skipped, 1u);    // kinds other than frame are never held back
}

TEST_F(InventoryCli, JsonOutputProblems) {
  const std::string f = testsupport::DataPath("sept.rtcm");
  struct C {
    std::string path;
    int status;
    std::string says;
  } cases[] = {
      {f, 2, "-json: \"" + f + "\" is the input file"},
      {"", 2, "-json: needs a path, or - for standard output"},
      // Opened before the input is read: an option error.
      {(fs::path(dir_) / "no" / "such" / "dir.jsonl").string(), 2,
       "rtcmscope: -json \"" + (fs::path(dir_) / "no" / "such" / "dir.jsonl").string() +
           "\": cannot be created or truncated: "},
#ifndef _WIN32
      {"/dev/full", 3,
       "rtcmscope: cannot write to JSON output /dev/full: No space left on device; JSON lines are "
       "lost"},
#endif
  };
  for (const C& c : cases) {
    const auto r = Run({"-rtcmfile", f, "-quiet", "-json=" + c.path});
    EXPECT_EQ(r.status, c.status) << c.path << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.path;
    if (c.status == 3) {
      EXPECT_EQ(testsupport::CountContaining(r.err, "cannot write to JSON output"), 1u) << r.err;
      EXPECT_THAT(r.err, HasSubstr(" report lines could not be written to JSON output ")) << r.err;
    }
  }
  EXPECT_TRUE(fs::exists(f));
  EXPECT_EQ(fs::file_size(f), 97692u);  // the input is never truncated
}

}  // namespace
