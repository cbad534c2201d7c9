// How a run ends when its outputs fail or it is interrupted: every loss is said
// on standard error and shows in the exit status; an interrupt ends the report
// with a whole message. The built tool runs as a child with its standard
// streams pointed where each case needs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/sync.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

#ifndef _WIN32

const std::string kCapture = "week-rollover-STR17.rtcm3";

using testsupport::WriteFileBytes;

// A log.xml with a console filter of format "C %M" and a file filter of format
// "F %M" writing `file`.
std::string ConsoleAndFileXml(const std::string& file) {
  return "<logging>\n"
         "<filter enabled=\"true\"><type>console</type><level>FINEST</level>"
         "<property name=\"format\">C %M</property></filter>\n"
         "<filter enabled=\"true\"><type>file</type><level>FINEST</level>"
         "<property name=\"filename\">" +
         file +
         "</property>"
         "<property name=\"format\">F %M</property></filter>\n"
         "</logging>\n";
}

size_t Count(const std::string& s, const std::string& needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// Records of the default console form that `out` holds whole: each ends with
// ")\r\n" and the next one starts with "[".
size_t WholeRecords(const std::string& out) {
  return Count(out, ")\r\n[") + (out.size() >= 3 && out.ends_with(")\r\n") ? 1 : 0);
}

// Where the child's standard output goes.
struct Stdout {
  enum Kind { kPath, kClosed } kind = kPath;
  std::string path;
};

// Starts the tool in `cwd` with standard output as `out` and standard error
// into `errPath`; the child's pid, or -1.
pid_t Start(const std::vector<std::string>& args, const Stdout& out, const std::string& errPath,
            const std::string& cwd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out.kind == Stdout::kClosed) {
    posix_spawn_file_actions_addclose(&fa, 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> all = {RTCMSCOPE_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, RTCMSCOPE_BINARY, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int Wait(pid_t pid) {
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

class RunOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("rtcmscope-outcome"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  // Runs the tool on the capture in the scratch directory.
  testsupport::ToolRun Run(const Stdout& out, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-rtcmfile", testsupport::DataPath(kCapture), "-rtcm-start",
                                     "2020-12-01"};
    args.insert(args.end(), extra.begin(), extra.end());
    testsupport::ToolRun r;
    const pid_t pid = Start(args, out, P("stderr.txt"), dir_);
    if (pid < 0) return r;
    r.status = Wait(pid);
    // Devices (/dev/full reads zeros for ever) are not read back.
    if (out.kind == Stdout::kPath && !out.path.starts_with("/dev/"))
      r.out = testsupport::Slurp(out.path);
    r.err = testsupport::Slurp(P("stderr.txt"));
    return r;
  }

  std::string dir_;
};

// Each way an output can fail: said once per output and reason, summed up at the
// end, exit status 3; the other outputs keep working.
TEST_F(RunOutcomeTest, FailedOutputsAreSaidOnceAndGiveStatusThree) {
  struct Case {
    const char* name;
    Stdout out;
    std::string logXml;  // "" for none
    std::vector<std::string> errHas;
    const char* errOnce;  // a text that must appear exactly once
  } cases[] = {
      {"standard output on a full device",
       {Stdout::kPath, "/dev/full"},
       "",
       {"cannot write to standard output: No space left on device",
        "report lines could not be written to standard output"},
       "cannot write to standard output"},
      {"standard output closed at start",
       {Stdout::kClosed, ""},
       "",
       {"cannot write to standard output: it was closed when the program started",
        "report lines could not be written to standard output"},
       "cannot write to standard output"},
      {"log directory is a file",
       {Stdout::kPath, "/dev/null"},
       ConsoleAndFileXml("plain/app.log"),
       {"report lines could not be written to plain/app.log"},
       "FileLogWriter(\"plain/app\"): "},
  };
  WriteFileBytes(P("plain"), "a file, not a directory\n");
  for (const Case& c : cases) {
    fs::remove(P("log.xml"));
    if (!c.logXml.empty()) WriteFileBytes(P("log.xml"), c.logXml);
    const auto r = Run(c.out);
    EXPECT_EQ(r.status, 3) << c.name << "\n" << r.err;
    for (const auto& t : c.errHas) EXPECT_THAT(r.err, HasSubstr(t)) << c.name;
    EXPECT_EQ(Count(r.err, c.errOnce), 1u) << c.name << "\n" << r.err.substr(0, 2000);
  }
}

// With standard output closed, no log file takes its place: the file gets only
// its own lines, and the console's lines count as lost.
TEST_F(RunOutcomeTest, ClosedStandardOutputNeverBecomesALogFile) {
  fs::create_directories(P("logs"));
  WriteFileBytes(P("log.xml"), ConsoleAndFileXml("logs/app.log"));
  const auto r = Run({Stdout::kClosed, ""});
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string log = testsupport::Slurp(P("logs/app.log"));
  EXPECT_GT(Count(log, "F [1]raw:") + Count(log, "F []raw:"), 0u);
  EXPECT_EQ(Count(log, "C "), 0u);
}

TEST_F(RunOutcomeTest, UnreadableInputIsSaidOnStandardErrorWhateverStandardOutputIs) {
  const pid_t pid =
      Start({"-rtcmfile", P("missing.rtcm")}, {Stdout::kPath, "/dev/null"}, P("stderr.txt"), dir_);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_THAT(testsupport::Slurp(P("stderr.txt")), HasSubstr("cannot read " + P("missing.rtcm")));
}

// The report on a file system that fills up: the count of lost lines given at
// the end plus the whole records in the file make the whole report.
TEST_F(RunOutcomeTest, FullFileSystemCountsExactlyTheLostLines) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string mnt = P("small");
  fs::create_directories(mnt);
  if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + mnt + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
  }
  const auto full = Run({Stdout::kPath, P("whole.txt")});
  const auto cut = Run({Stdout::kPath, mnt + "/report.txt"});
  (void)std::system(("umount '" + mnt + "'").c_str());
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(cut.status, 3) << cut.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      cut.err, m,
      std::regex(R"(rtcmscope: (\d+) report lines could not be written to standard output)")))
      << cut.err;
  const size_t lost = std::stoul(m[1]);
  EXPECT_GT(lost, 0u);
  EXPECT_EQ(WholeRecords(cut.out) + lost, WholeRecords(full.out));
}

// An interrupt mid-run: the reading stops, what was taken is written whole, the
// status is 128 + signal and standard error says how far the run got.
TEST_F(RunOutcomeTest, InterruptEndsWithAWholeMessage) {
  // About 40 MB: long enough to be interrupted mid-run.
  const std::string one = testsupport::Slurp(testsupport::DataPath(kCapture));
  {
    std::ofstream big(P("big.rtcm"), std::ios::binary);
    for (size_t n = 0; n < 40 * 1024 * 1024; n += one.size()) big << one;
  }
  struct Case {
    int sig;
    int status;
    const char* name;
  } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
  for (const Case& c : cases) {
    const std::string outPath = P(std::string("out-") + c.name + ".txt");
    const pid_t pid = Start({"-rtcmfile", P("big.rtcm"), "-rtcm-start", "2020-12-01"},
                            {Stdout::kPath, outPath}, P("stderr.txt"), dir_);
    ASSERT_GT(pid, 0);
    // Interrupt once the report is well under way.
    ASSERT_TRUE(testsupport::WaitFor([&] {
      std::error_code ec;
      return fs::file_size(outPath, ec) > 256 * 1024;
    }));
    kill(pid, c.sig);
    EXPECT_EQ(Wait(pid), c.status) << c.name;
    const std::string err = testsupport::Slurp(P("stderr.txt"));
    EXPECT_THAT(err, HasSubstr(std::string("rtcmscope: interrupted by ") + c.name + " after "));
    const std::string out = testsupport::Slurp(outPath);
    ASSERT_TRUE(out.ends_with(")\r\n")) << c.name;
    const size_t last = out.rfind(")\r\n[", out.size() - 4);
    ASSERT_NE(last, std::string::npos);
    const std::string lastRecord = out.substr(last + 3);
    EXPECT_TRUE(lastRecord.find("]raw:") != std::string::npos ||
                lastRecord.find("]不支持的msmtype:") != std::string::npos)
        << c.name << ": " << lastRecord.substr(0, 200);
    EXPECT_THAT(out, Not(HasSubstr("time consume:"))) << c.name;
  }
}

// An interrupted run with -summary still gives the summary of what was read:
// every byte the interrupt notice counts, the frame in progress as the tail.
TEST_F(RunOutcomeTest, InterruptedSummaryCoversWhatWasRead) {
  const std::string one = testsupport::Slurp(testsupport::DataPath(kCapture));
  {
    std::ofstream big(P("big.rtcm"), std::ios::binary);
    for (size_t n = 0; n < 40 * 1024 * 1024; n += one.size()) big << one;
  }
  const std::string outPath = P("out.txt");
  const pid_t pid = Start({"-rtcmfile", P("big.rtcm"), "-rtcm-start", "2020-12-01", "-summary"},
                          {Stdout::kPath, outPath}, P("stderr.txt"), dir_);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::error_code ec;
    return fs::file_size(outPath, ec) > 256 * 1024;
  }));
  kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 130);
  std::smatch m;
  const std::string err = testsupport::Slurp(P("stderr.txt"));
  ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(after (\d+) bytes and (\d+) frames)")))
      << err;
  const std::string out = testsupport::Slurp(outPath);
  EXPECT_THAT(out, HasSubstr("summary: " + m[1].str() + " bytes read"));
  EXPECT_THAT(out, HasSubstr("good frames       " + m[2].str() + " ("));
  EXPECT_THAT(out, Not(HasSubstr("time consume:")));
}

#endif  // !_WIN32

}  // namespace
