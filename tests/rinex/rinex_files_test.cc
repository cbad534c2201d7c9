// The RINEX files of -rinex DIR: their long names, -rinex-split's files against
// the one file of the whole run, -rinex-interval's grid, RINEX 4 navigation
// records, and the failures that lose a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rinex/file_name.h"
#include "rinex/obs_file.h"
#include "support/live_child.h"
#include "support/run_tool.h"
#include "support/sync.h"
#include "support/temp_path.h"
#include "support/test_caster.h"
#include "util/time.h"

namespace {

namespace fs = std::filesystem;

TEST(RinexFileName, FieldsAndStation) {
  struct Station {
    const char* given;
    const char* name;
  } stations[] = {
      {"USCL00CHL0", "USCL00CHL"},  // a mountpoint that begins with a station name
      {"hiro00jpn", "HIRO00JPN"},  {"20221213-010900", "202200XXX"},     {"ab", "ABXX00XXX"},
      {"", "XXXX00XXX"},           {"week-rollover-STR17", "WEEK00XXX"},
  };
  for (const Station& s : stations) EXPECT_EQ(rinex::StationName(s.given), s.name) << s.given;
  struct Field {
    int64_t value;
    const char* period;    // of seconds
    const char* interval;  // of milliseconds
  } fields[] = {
      {0, "00U", "00U"},       {1, "01M", "10C"},     {60, "01M", "00U"},     {61, "02M", "00U"},
      {500, "09M", "02Z"},     {1000, "17M", "01S"},  {3600, "01H", "00U"},   {3601, "02H", "00U"},
      {30000, "09H", "30S"},   {86400, "01D", "00U"}, {300000, "04D", "05M"}, {10, "01M", "01C"},
      {3600000, "42D", "01H"}, {1500, "25M", "00U"},  {60000, "17H", "01M"},  {90000, "02D", "90S"},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(rinex::PeriodField(f.value), f.period) << f.value;
    EXPECT_EQ(rinex::IntervalField(f.value), f.interval) << f.value;
  }
  rinex::LongName n{"HIRO00JPN", 'S',   util::Time::FromCivil(2022, 12, 13, 1, 9, 30),
                    "01H",       "01S", "MO"};
  EXPECT_EQ(rinex::LongFileName(n), "HIRO00JPN_S_20223470109_01H_01S_MO.rnx");
  n.interval.clear();
  n.type = "MN";
  n.start = util::Time::FromCivil(2024, 12, 31);  // a leap year's day 366
  EXPECT_EQ(rinex::LongFileName(n), "HIRO00JPN_S_20243660000_01H_MN.rnx");
}

// The observation file's epochs: each "> " line and the satellite lines under it.
std::vector<std::string> RinexBody(const std::string& text) {
  const size_t end = text.find("END OF HEADER\n");
  return testsupport::SplitLines(end == std::string::npos ? "" : text.substr(end + 14));
}

std::string HeaderLine(const std::string& text, const std::string& label) {
  for (const std::string& l : testsupport::SplitLines(text)) {
    if (l.size() > 60 && l.substr(60).starts_with(label)) return l.substr(0, 60);
  }
  return "";
}

std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    out[e.path().filename().string()] = testsupport::Slurp(testsupport::Utf8(e.path()));
  }
  return out;
}

// Saturday 23:50 to Sunday 00:09 GPS time: an hour's and a day's boundary.
TEST(RinexFiles, SplitFilesHoldTheRunsEpochsAndIntervalKeepsTheGrid) {
  const std::string capture = testsupport::DataPath("week-rollover-STR17.rtcm3");
  const std::vector<std::string> in = {"-rtcmfile", capture, "-rtcm-start", "2018-07-14 23:50",
                                       "-quiet"};
  const std::string tmp = testsupport::MakeTempDir("rtcmscope-rinex-files");
  const std::string whole = tmp + "/whole.obs", split = tmp + "/split", grid = tmp + "/grid";
  fs::create_directory(split);
  fs::create_directory(grid);
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = in;
    args.insert(args.end(), more.begin(), more.end());
    const auto r = testsupport::RunTool(args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run({"-rinex-obs", whole});
  run({"-rinex", split, "-rinex-split", "1h"});
  run({"-rinex", grid, "-rinex-interval", "30", "-rinex-marker", "STR100DEU"});

  const std::map<std::string, std::string> files = FilesOf(split);
  std::vector<std::string> names;
  for (const auto& [name, text] : files) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "WEEK00XXX_R_20181952300_01H_01S_MO.rnx", "WEEK00XXX_R_20181952300_01H_MN.rnx",
                "WEEK00XXX_R_20181960000_01H_01S_MO.rnx", "WEEK00XXX_R_20181960000_01H_MN.rnx"}));
  // Each hour's epochs, in its own file after its own header, add up to the run's.
  const std::string wholeText = testsupport::Slurp(whole);
  std::vector<std::string> joined;
  for (const char* hour : {"20181952300", "20181960000"}) {
    const std::string& text = files.at(std::string("WEEK00XXX_R_") + hour + "_01H_01S_MO.rnx");
    const std::vector<std::string> body = RinexBody(text);
    ASSERT_FALSE(body.empty()) << hour;
    // TIME OF FIRST OBS is the file's first epoch; the hour starts with the file.
    const std::string first = HeaderLine(text, "TIME OF FIRST OBS");
    EXPECT_EQ(
        std::atoi(first.substr(18, 6).c_str()) * 60 + std::atoi(first.substr(24, 6).c_str()),
        std::atoi(body[0].substr(13, 2).c_str()) * 60 + std::atoi(body[0].substr(16, 2).c_str()))
        << first << "\n"
        << body[0];
    for (const std::string& l : body) {
      if (l.starts_with("> ")) {
        EXPECT_EQ(l.substr(13, 2), std::string(hour).substr(7, 2)) << l;
      }
    }
    joined.insert(joined.end(), body.begin(), body.end());
  }
  EXPECT_EQ(joined, RinexBody(wholeText));

  // -rinex-interval 30: the run's epochs on the grid, each as the run has it
  // but for a loss of lock carried over from the epochs left out.
  const std::map<std::string, std::string> gridFiles = FilesOf(grid);
  ASSERT_EQ(gridFiles.size(), 2u);
  EXPECT_EQ(gridFiles.begin()->first, "STR100DEU_R_20181952350_19M_30S_MO.rnx");
  EXPECT_EQ(std::next(gridFiles.begin())->first, "STR100DEU_R_20181952350_19M_MN.rnx");
  std::vector<std::string> expected;
  bool keep = false;
  for (const std::string& l : RinexBody(wholeText)) {
    if (l.starts_with("> ")) {
      keep = std::atoi(l.substr(19, 2).c_str()) % 30 == 0 && l.substr(22, 7) == "0000000";
    }
    if (keep) expected.push_back(l);
  }
  const std::vector<std::string> got = RinexBody(gridFiles.begin()->second);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_GT(got.size(), 38u * 20);  // 39 epochs of some 20 satellites
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    // Only LLI columns may differ.
    ASSERT_EQ(got[i].size(), expected[i].size()) << got[i];
    for (size_t k = 0; k < got[i].size(); ++k) {
      if (got[i][k] != expected[i][k]) {
        EXPECT_EQ((k - 3) % 16, 14u) << got[i] << "\n" << expected[i];
      }
    }
  }
  fs::remove_all(tmp);
}

// The same capture as a live stream from the scripted caster: at the hour the
// first files are closed whole, the second hour's get a header of their own, and
// the two bodies together are the unsplit file's.
TEST(RinexFiles, LiveStreamSplitsAtTheHour) {
  if (!testsupport::LiveChild::kCanInterrupt) GTEST_SKIP() << "live child runs are POSIX-only here";
  const std::string capture = testsupport::DataPath("week-rollover-STR17.rtcm3");
  const std::string bytes = testsupport::Slurp(capture);
  const std::string tmp = testsupport::MakeTempDir("rtcmscope-rinex-live");
  const std::string whole = tmp + "/whole.obs", split = tmp + "/split";
  fs::create_directory(split);
  const auto unsplit = testsupport::RunTool(
      {"-rtcmfile", capture, "-rtcm-start", "2018-07-14 23:50", "-quiet", "-rinex-obs", whole});
  ASSERT_EQ(unsplit.status, 0) << unsplit.err;

  // About four seconds of stream; then the caster closes and the run, told not
  // to connect again, ends by itself with every byte read.
  testsupport::TestCaster caster(
      {{true, "ICY 200 OK\r\n", testsupport::Pieces(bytes, bytes.size() / 80 + 1),
        std::chrono::milliseconds(50)}});
  testsupport::LiveChild tool({"-rtcmfile", caster.Url("MNT"), "-rtcm-start", "2018-07-14 23:50",
                               "-quiet", "-no-reconnect", "-rinex", split, "-rinex-split", "1h"});
  // A network input that ends is a failure of the input: status 1.
  EXPECT_EQ(tool.Wait(std::chrono::seconds(300)), 1) << tool.Err();

  const std::map<std::string, std::string> files = FilesOf(split);
  std::vector<std::string> joined;
  int observationFiles = 0;
  for (const auto& [name, text] : files) {
    if (!name.ends_with("_MO.rnx")) continue;
    ++observationFiles;
    EXPECT_TRUE(text.starts_with("     3.05           OBSERVATION DATA")) << name;
    const std::vector<std::string> body = RinexBody(text);
    ASSERT_FALSE(body.empty()) << name;
    joined.insert(joined.end(), body.begin(), body.end());
  }
  EXPECT_EQ(observationFiles, 2);
  const std::vector<std::string> want = RinexBody(testsupport::Slurp(whole));
  EXPECT_EQ(joined.size(), want.size());
  for (size_t i = 0; i < std::min(joined.size(), want.size()); ++i) {
    if (joined[i] != want[i]) {
      ADD_FAILURE() << "line " << i << ":\n" << joined[i] << "\n" << want[i];
      break;
    }
  }
  fs::remove_all(tmp);
}

TEST(RinexFiles, Version4NavigationRecords) {
  const std::string tmp = testsupport::MakeTempDir("rtcmscope-rinex-v4");
  const std::vector<std::string> in = {"-rtcmfile", testsupport::DataPath("20221213-010900.rtcm"),
                                       "-rtcm-start", "2022-12-13 01:09", "-quiet"};
  std::vector<std::string> v3 = in, v4 = in;
  v3.insert(v3.end(), {"-rinex-nav", tmp + "/v3.nav"});
  v4.insert(v4.end(), {"-rinex-nav", tmp + "/v4.nav", "-rinex-version", "4"});
  ASSERT_EQ(testsupport::RunTool(v3).status, 0);
  ASSERT_EQ(testsupport::RunTool(v4).status, 0);
  const std::vector<std::string> a = testsupport::SplitLines(testsupport::Slurp(tmp + "/v3.nav"));
  const std::vector<std::string> b = testsupport::SplitLines(testsupport::Slurp(tmp + "/v4.nav"));
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[0],
            "     4.00           NAVIGATION DATA     M                   RINEX VERSION / TYPE");
  // Beyond the first line, the 3.05 file with a "> EPH" line before each record.
  std::vector<std::string> rest;
  std::map<std::string, int> kinds;
  for (size_t i = 1; i < b.size(); ++i) {
    if (!b[i].starts_with("> EPH ")) {
      rest.push_back(b[i]);
      continue;
    }
    ASSERT_LT(i + 1, b.size());
    EXPECT_EQ(b[i].substr(6, 3), b[i + 1].substr(0, 3)) << b[i];
    ++kinds[b[i].substr(6, 1) + " " + b[i].substr(10)];
  }
  // The program line dates each run: the two may lie a second apart.
  std::vector<std::string> want(a.begin() + 1, a.end());
  for (std::vector<std::string>* v : {&rest, &want}) {
    std::erase_if(*v, [](const std::string& l) { return l.ends_with("PGM / RUN BY / DATE"); });
  }
  EXPECT_EQ(rest, want);
  // The sample's systems and their messages: Galileo both, BeiDou MEO/IGSO and GEO.
  for (const char* k :
       {"G LNAV", "R FDMA", "E INAV", "E FNAV", "C D1", "C D2", "J LNAV", "I LNAV"}) {
    EXPECT_GT(kinds[k], 0) << k;
  }
  fs::remove_all(tmp);
}

TEST(RinexFiles, OptionsThatNeedAnotherAreRefused) {
  const std::string capture = testsupport::DataPath("20221213-010900.rtcm");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-rinex-split", "1h", "-rinex-obs", "x.obs"}, "-rinex-split needs -rinex DIR"},
      {{"-rinex", ".", "-rinex-nav", "x.nav"}, "give it or -rinex-obs/-rinex-nav"},
      {{"-rinex-interval", "30"}, "need -rinex, -rinex-obs or -rinex-nav"},
      {{"-rinex", "no-such-directory-here"}, "an existing directory"},
      {{"-rinex", ".", "-rinex-split", "2h"}, "expected 1h or 1d"},
      {{"-rinex", ".", "-rinex-version", "2"}, "expected 3 or 4"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-rtcmfile", capture};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunTool(args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// The compact epoch text of long files is the text of the map form, byte for
// byte: blank columns, values too wide for F14.3, LLI and SSI, satellites of a
// system the header lacks, a satellite with no value of a listed type.
TEST(RinexFiles, CompactEpochTextEqualsTheMapForm) {
  rinex::ObsEpoch e;
  e.time = util::Time::FromCivil(2022, 12, 13, 1, 9, 30).AddMillis(500);
  e.sats["G05"] = {{"C1C", {21078306.42, 0, 0}},
                   {"L1C", {110767246.693, 1, 8}},
                   {"S1C", {52.0, 0, 0}},
                   {"C2W", {-0.0004, 0, 0}}};
  e.sats["G07"] = {{"D5Q", {1e10, 0, 0}}, {"L5Q", {-123.4567, 3, 0}}};
  e.sats["E11"] = {{"C1C", {1.0, 0, 0}}};  // no Galileo types
  e.sats["R01"] = {{"C2P", {5.0, 0, 0}}};  // a type the header lacks
  e.sats["R02"] = {{"C1C", {23895308.008, 0, 5}}};
  std::map<char, std::vector<rinex::ObsType>> types;
  for (const char* t : {"C1C", "L1C", "S1C", "C2W", "C5Q", "L5Q", "D5Q"}) {
    types['G'].push_back({t[0], t + 1});
  }
  types['R'].push_back({'C', "1C"});
  std::vector<rinex::ObsEntry> entries;
  for (const auto& [sat, values] : e.sats) {
    for (const auto& [type, v] : values) {
      entries.push_back({rinex::PackCode(sat.c_str()), rinex::PackCode(type.c_str()), v});
    }
  }
  std::string compact = "before\n";
  rinex::AppendObsEpochText(compact, e.time, entries.data(), entries.size(),
                            rinex::ObsColumns(types));
  EXPECT_EQ(compact, "before\n" + rinex::ObsEpochText(e, types));
  EXPECT_NE(compact.find("  0  3\n"), std::string::npos) << compact;
}

// Legacy lock time indicators: a loss of lock where the indicator went down or
// is shorter than the time since the signal's last epoch (convbin --lli flags
// these five too, beside its flags of every signal's first epoch).
TEST(RinexFiles, LegacyLossOfLock) {
  const std::string tmp = testsupport::MakeTempDir("rtcmscope-rinex-lli");
  const auto r =
      testsupport::RunTool({"-rtcmfile", testsupport::DataPath("1012_first.rtcm"), "-rtcm-start",
                            "2018-07-17", "-quiet", "-rinex-obs", tmp + "/l.obs"});
  ASSERT_EQ(r.status, 0) << r.err;
  // G and R list C1C L1C S1C C2P L2P S2P: the L columns' LLI.
  std::vector<std::string> lost;
  std::string epoch;
  for (const std::string& l : RinexBody(testsupport::Slurp(tmp + "/l.obs"))) {
    if (l.starts_with("> ")) {
      epoch = l.substr(16, 5);  // minute and second
      continue;
    }
    for (const size_t col : {size_t{1}, size_t{4}}) {
      const size_t at = 3 + 16 * col + 14;
      if (at < l.size() && l[at] != ' ') lost.push_back(epoch + " " + l.substr(0, 3) + " " + l[at]);
    }
  }
  EXPECT_EQ(lost, (std::vector<std::string>{"40 11 R23 1", "40 35 R23 1", "40 57 R23 1",
                                            "41 20 G07 1", "41 27 R23 1"}));
  fs::remove_all(tmp);
}

#ifndef _WIN32
// A file that cannot be written, and a spool that cannot be made: said once
// with the path, status 3, never a quiet success.
TEST(RinexFiles, PosixOnly_LostFilesAreSaidAndFailTheRun) {
  const std::vector<std::string> in = {"-rtcmfile", testsupport::DataPath("20221213-010900.rtcm"),
                                       "-rtcm-start", "2022-12-13 01:09", "-quiet"};
  for (const char* option : {"-rinex-obs", "-rinex-nav"}) {
    std::vector<std::string> args = in;
    args.insert(args.end(), {option, "/dev/full"});
    const auto r = testsupport::RunTool(args);
    EXPECT_EQ(r.status, 3) << option;
    EXPECT_EQ(testsupport::CountContaining(r.err, "cannot write to RINEX"), 1u) << r.err;
    EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
  }
  // No temporary directory: the spool cannot be made.
  const std::string tmp = testsupport::MakeTempDir("rtcmscope-rinex-spool");
  std::vector<std::string> args = {"TMPDIR=" + tmp + "/missing", RTCMSCOPE_BINARY};
  args.insert(args.end(), in.begin(), in.end());
  args.insert(args.end(), {"-rinex-obs", tmp + "/x.obs"});
  const auto r = testsupport::RunProgram("/usr/bin/env", args, "");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(testsupport::CountContaining(r.err, "temporary file"), 1u) << r.err;
  EXPECT_NE(r.err.find(tmp + "/x.obs"), std::string::npos) << r.err;
  fs::remove_all(tmp);
}
#endif

}  // namespace
