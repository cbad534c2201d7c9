// The tool as a whole, run as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/test_paths.h"

namespace {

using testsupport::CountContaining;
using testsupport::DataPath;
using testsupport::RunTool;

TEST(Cli, HelpAndOptionErrors) {
  for (const char* h : {"-h", "-help", "--help"}) {
    const auto r = RunTool({h});
    EXPECT_EQ(r.status, 0) << h;
    EXPECT_NE(r.out.find("-rtcmfile"), std::string::npos) << h;
  }
  struct C {
    std::vector<std::string> args;
    const char* says;
  } errors[] = {
      {{"-nosuch", "x"}, "nosuch"},
      {{"-rtcmfile"}, "rtcmfile"},
      {{}, "-rtcmfile is required"},
      {{"-rtcmfile="}, "-rtcmfile is required"},
      // Parsing stops at the first non-option.
      {{"file.rtcm", "-rtcmfile", "x"}, "-rtcmfile is required"},
  };
  for (const C& c : errors) {
    const auto r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-show-end"), std::string::npos) << "options listed";
    EXPECT_EQ(CountContaining(r.out + r.err, "time consume"), 0u) << "no analysis ran";
  }
}

TEST(Cli, OptionForms) {
  const std::string f = DataPath("pygpsdata-MIXED-RTCM3BADCRC.log");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-rtcmfile", f}, {"-rtcmfile=" + f}, {"--rtcmfile", f}, {"--rtcmfile=" + f}}) {
    const auto r = RunTool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(CountContaining(r.out + r.err, "time consume:"), 1u);
  }
}

TEST(Cli, UnreadableInputFailsWithReason) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "rtcmscope-cli-test";
  fs::create_directories(dir);
  struct C {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir / "does-not-exist.rtcm").string(), "No such file"},
#ifdef _WIN32
      {dir.string(), "Permission denied"},  // the system's reason for a directory there
#else
      {dir.string(), "directory"},
#endif
  };
  for (const C& c : cases) {
    const auto r = RunTool({"-rtcmfile", c.path});
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_NE(all.find(c.path), std::string::npos) << all;
    EXPECT_NE(all.find(c.reason), std::string::npos) << all;
    EXPECT_EQ(CountContaining(all, "time consume:"), 1u);
  }
  fs::remove_all(dir);
}

TEST(Cli, BadTimeOptionWarnsAndIsIgnored) {
  const auto r = RunTool({"-rtcmfile", DataPath("pygpsdata-MIXED-RTCM3BADCRC.log"), "-show-start",
                          "2024-03-01 12:00 UTC"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("-show-start"), std::string::npos);
  EXPECT_NE(r.err.find("2024-03-01 12:00 UTC"), std::string::npos);
  EXPECT_NE(r.err.find("YYYY-MM-DD hh:mm:ss"), std::string::npos);
}

// Every good frame gives exactly one line with "raw:", every CRC failure one
// "RTCM ERR" line, on every real capture.
TEST(Cli, RealFilesOneRawLinePerGoodFrame) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& e : fs::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.ends_with(".md") || name.ends_with(".txt")) continue;
    const auto want = testsupport::ScanFrames(testsupport::ReadAll(e.path().string()));
    const auto r = RunTool({"-rtcmfile", e.path().string(), "-rtcm-start", "2022-12-13 01:09:00"});
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, 0) << name << "\n"
                           << r.err.substr(r.err.size() - std::min<size_t>(r.err.size(), 600));
    EXPECT_EQ(CountContaining(all, "raw:"), want.good) << name;
    EXPECT_EQ(CountContaining(all, "RTCM ERR:"), want.crc_fail) << name;
    ++files;
  }
  EXPECT_GE(files, 10);
}

}  // namespace

namespace {

// The report is the product: with standard output into a file or a pipe that
// stalls, every good frame of the largest capture still gets its raw line.
// Needs a POSIX shell for the slow pipe.
#ifndef _WIN32
TEST(Cli, PosixOnly_NoLineLostToSlowOutput) {
  const std::string file = DataPath("week-rollover-STR17.rtcm3");
  const auto want = testsupport::ScanFrames(testsupport::ReadAll(file));
  const std::string out =
      (std::filesystem::temp_directory_path() / "rtcmscope-slow-pipe.txt").string();
  for (const std::string& sink : {"> '" + out + "'", "| (sleep 2; cat) > '" + out + "'"}) {
    const std::string cmd = std::string("'") + RTCMSCOPE_BINARY + "' -rtcmfile '" + file +
                            "' -rtcm-start '2018-07-15 00:00:00' 2>/dev/null " + sink;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string report = testsupport::Slurp(out);
    EXPECT_EQ(CountContaining(report, "raw:"), want.good) << sink;
    EXPECT_EQ(CountContaining(report, "time consume:"), 1u) << sink;
  }
  std::filesystem::remove(out);
}
#endif

}  // namespace
