// The tool as a whole, run as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "rtcm/message.h"
#include "support/live_child.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

using testsupport::CountContaining;
using testsupport::DataPath;
using testsupport::RunTool;

TEST(Cli, Help) {
  for (const char* h : {"-h", "-help", "--help", "-he"}) {
    const auto r = RunTool({h});
    EXPECT_EQ(r.status, 0) << h;
    EXPECT_NE(r.out.find("-rtcmfile"), std::string::npos) << h;
    EXPECT_NE(r.out.find("Exit status:"), std::string::npos) << h;
    EXPECT_EQ(r.err, "") << h;
  }
}

// Each bad argument list gives exactly its one line and the hint at -h, status
// 2, and nothing is read: the input is standard input, a pipe kept open, so a
// run that started reading would not end.
TEST(Cli, OptionErrorIsOneLineAndNoRead) {
  namespace fs = std::filesystem;
  const std::string missingDir = testsupport::Utf8(fs::temp_directory_path() / "rtcmscope-no-dir");
  const std::string badJson = missingDir + "/out.jsonl";
  const std::string forms =
      "YYYY-MM-DD hh:mm[:ss[.fff]], YYYY/MM/DD hh:mm[:ss], YYYY-MM-DD/hh:mm[:ss], "
      "YYYY-MM-DDThh:mm:ssZ, YYYYMMDDhhmmss, YYYY/MM/DD, YYYY-MM-DD, YYYYMMDD";
  struct C {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      // Times.
      {{"-rtcm-start", "2024-03-03 12:00 UTC"},
       "-rtcm-start \"2024-03-03 12:00 UTC\": expected auto or a time in one of the forms " +
           forms},
      {{"-show-start", "2024-03-03 14:15:00Z"},
       "-show-start \"2024-03-03 14:15:00Z\": expected a time in one of the forms " + forms},
      {{"-show-end=2024-02-30"},
       "-show-end \"2024-02-30\": expected a time in one of the forms " + forms},
      {{"-show-end", "yesterday"},
       "-show-end \"yesterday\": expected a time in one of the forms " + forms},
      // Options.
      {{"-rinex-nav", "-"}, "-rinex-nav: needs a file path (standard output carries the report)"},
      {{"-nosuch"}, "-nosuch: no such option"},
      {{"-s", "x"}, "-s: ambiguous, it begins -streams, -show-start, -show-end, -summary, -status"},
      {{"-summary=yes"}, "-summary \"yes\": the option takes no value"},
      {{"-timeout"},
       "-timeout: the value is missing; expected a positive number of seconds, at most a year"},
      {{"-timeout", "0"}, "-timeout \"0\": expected a positive number of seconds, at most a year"},
      {{"-timeout", "soon"},
       "-timeout \"soon\": expected a positive number of seconds, at most a year"},
      {{"-elevation-mask", "91"},
       "-elevation-mask \"91\": expected a number of degrees from 0 to 90"},
      {{"-follow"}, "-follow works with a file, not with standard input or a URL"},
      // Lists.
      {{"-msgtypes", "1005,,1077"}, "-msgtypes \"1005,,1077\": empty element"},
      {{"-exclude-msgtypes", "msm9"},
       "-exclude-msgtypes \"msm9\": bad element \"msm9\" (want a message number 0..4095, a range "
       "a-b, msm1..msm7, msm, legacy, eph, ssr or station)"},
      {{"-msgtypes", "1127-1071"},
       "-msgtypes \"1127-1071\": bad range \"1127-1071\" (want a-b with 0 <= a <= b <= 4095)"},
      // Output paths: opened before the input is read.
      // The system's reason follows, in the system's words.
      {{"-json", badJson}, "-json \"" + badJson + "\": cannot be created or truncated: "},
      {{"-json="}, "-json: needs a path, or - for standard output"},
  };
  for (const C& c : cases) {
    std::vector<std::string> args = {"-rtcmfile", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testsupport::LiveChild tool(args, /*pipe_stdin=*/true);
    const int status = tool.Wait(std::chrono::seconds(20));
    tool.CloseStdin();
    EXPECT_EQ(status, 2) << c.line;
    const std::string err = tool.Err();
    const std::string want = "rtcmscope: " + c.line;
    const std::string hint = "\ntry 'rtcmscope -h'\n";
    if (c.line.ends_with(": ")) {
      EXPECT_EQ(err.rfind(want, 0), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - hint.size()) << err;
      EXPECT_TRUE(err.ends_with(hint)) << err;
    } else {
      EXPECT_EQ(err, want + hint);
    }
    EXPECT_EQ(tool.Out(), "") << c.line;
  }
  EXPECT_FALSE(fs::exists(missingDir));
}

// Errors about the input itself, and the warning that explains a missing one.
TEST(Cli, InputOptionErrors) {
  const std::string expected =
      "a file, - for standard input, tcp://host:port or ntrip://host[:port]/[MOUNTPOINT]";
  struct C {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "rtcmscope: option -rtcmfile is required (" + expected + ")\n"},
      {{"-rtcmfile="}, "rtcmscope: option -rtcmfile is required (" + expected + ")\n"},
      {{"-rtcmfile"}, "rtcmscope: -rtcmfile: the value is missing; expected " + expected + "\n"},
      // Parsing stops at the first non-option.
      {{"file.rtcm", "-rtcmfile", "x"},
       "warning: ignored arguments after the options: \"file.rtcm\" \"-rtcmfile\" \"x\" (option "
       "parsing stops at the first argument that is not an option; times with a space must be "
       "quoted, e.g. -show-start \"2022-12-14 06:00:00\")\n"
       "rtcmscope: option -rtcmfile is required (" +
           expected + ")\n"},
  };
  for (const C& c : cases) {
    const auto r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err + "try 'rtcmscope -h'\n");
    EXPECT_EQ(r.out, "");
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

// A time without seconds is a time; a list that lets no message through is
// said at the end, as an empty time window is.
TEST(Cli, MinuteTimesAndEmptySelection) {
  const auto r =
      RunTool({"-rtcmfile", DataPath("20221213-010900.rtcm"), "-rtcm-start", "2022-12-13 01:09",
               "-show-start", "2022-12-13 01:09", "-msgtypes", "1013,msm4", "-quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the message selection (-msgtypes 1013,msm4) let none of the "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; the input has messages 1005, "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("time window"), std::string::npos) << r.err;
  const auto all = RunTool({"-rtcmfile", DataPath("20221213-010900.rtcm"), "-msgtypes", "1005-1033",
                            "-exclude-msgtypes", "1000-1040"});
  EXPECT_NE(all.err.find("(-msgtypes 1005-1033, -exclude-msgtypes 1000-1040) let none of the 769 "
                         "messages through; the input has messages 1005, 1019, 1020, 1033, 1041,"),
            std::string::npos)
      << all.err;
  EXPECT_EQ(CountContaining(all.out + all.err, "raw:"), 0u);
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

// -decode-all: every message the decoders know gets its own lines in place of
// the unsupported one, and still exactly one raw line; the others keep theirs.
// The message filter holds the new lines back as it does every report line.
TEST(Cli, DecodeAllReplacesUnsupportedLines) {
  namespace fs = std::filesystem;
  const std::string unsupported = "\xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xE7\x9A\x84msmtype:";
  size_t replaced = 0;
  for (const auto& e : fs::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.ends_with(".md") || name.ends_with(".txt")) continue;
    const auto want = testsupport::ScanFrames(testsupport::ReadAll(e.path().string()));
    const auto plain = RunTool({"-rtcmfile", e.path().string(), "-rtcm-start", "2022-12-13"});
    const auto r =
        RunTool({"-rtcmfile", e.path().string(), "-rtcm-start", "2022-12-13", "-decode-all"});
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(CountContaining(all, "raw:"), want.good) << name;
    for (const std::string& l : testsupport::SplitLines(all)) {
      const size_t at = l.find(unsupported);
      if (at == std::string::npos) continue;
      const int msg = std::atoi(l.c_str() + at + unsupported.size());
      EXPECT_FALSE(rtcm::Decodes(static_cast<uint16_t>(msg))) << name << ": " << l.substr(0, 120);
    }
    replaced +=
        CountContaining(plain.out + plain.err, unsupported) - CountContaining(all, unsupported);
  }
  EXPECT_GT(replaced, 1000u);

  const std::string f = DataPath("pygpsdata-NTRIP-USCL00CHL0.log");
  const auto only = RunTool({"-rtcmfile", f, "-decode-all", "-msgtypes", "1019"});
  EXPECT_EQ(CountContaining(only.out, "msgid:1019, t:"), 1u) << only.out;
  EXPECT_EQ(CountContaining(only.out, "msgid:"), 1u) << only.out;
  EXPECT_EQ(CountContaining(only.out, "raw:"), 1u) << only.out;
  const auto quiet = RunTool({"-rtcmfile", f, "-decode-all", "-quiet"});
  EXPECT_EQ(CountContaining(quiet.out + quiet.err, "msgid:"), 0u);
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
  // A directory of its own: suites of several builds may run at once.
  const std::string dir = testsupport::MakeTempDir("rtcmscope-slow-pipe");
  const std::string out = dir + "/report.txt";
  for (const std::string& sink : {"> '" + out + "'", "| (sleep 2; cat) > '" + out + "'"}) {
    const std::string cmd = std::string("'") + RTCMSCOPE_BINARY + "' -rtcmfile '" + file +
                            "' -rtcm-start '2018-07-15 00:00:00' 2>/dev/null " + sink;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string report = testsupport::Slurp(out);
    EXPECT_EQ(CountContaining(report, "raw:"), want.good) << sink;
    EXPECT_EQ(CountContaining(report, "time consume:"), 1u) << sink;
  }
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
