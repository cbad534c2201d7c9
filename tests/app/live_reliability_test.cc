// Live inputs under the conditions of long unattended runs: a reader of the
// report that stalls or goes away, signals while nothing arrives, a followed
// file that is rotated, credentials on the command line, casters that answer
// oddly or slowly. Every case runs the built tool as a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "input/ntrip_request.h"
#include "support/live_child.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/test_caster.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using namespace std::chrono_literals;
using testsupport::CasterScript;
using testsupport::CountContaining;
using testsupport::LiveChild;
using testsupport::RunProgram;
using testsupport::RunTool;
using testsupport::TestCaster;

void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A directory of its own, removed with what is left in it.
class ScratchDir {
 public:
  ScratchDir() : path_(testsupport::MakeTempDir("rtcmscope-live")) {}
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// -follow keeps to the name: whatever happens to the file, every frame of the
// old content and of the new one is reported, and the change is said.
TEST(LiveReliability, FollowedFileIsFollowedByItsName) {
  const std::string first = testsupport::CaptureText("javad.rtcm");
  // Longer than the first, so that a look at the size alone misses the rewrite.
  const std::string second = testsupport::CaptureText("trimble.rtcm");
  struct Case {
    const char* name;
    bool posix_only;  // Windows keeps a removed file's name while it is open
    const char* says;
  } cases[] = {
      {"truncated and written again", false, "reading it again from the start"},
      {"renamed away, a new file put in its place", true,
       "another file under this name; reading it from the start"},
      {"removed, then made anew", true, "no file of this name any more; waiting for one"},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.posix_only) continue;
#endif
    ScratchDir dir;
    const std::string path = dir / "base.rtcm";
    PutFile(path, first);
    LiveChild tool({"-rtcmfile", path, "-follow"});
    ASSERT_TRUE(tool.WaitOutLines("raw:", testsupport::GoodFrameCount(first), 20s))
        << c.name << tool.Err();
    const std::string name(c.name);
    if (name.starts_with("renamed")) {
      std::filesystem::rename(path, path + ".1");
      PutFile(path, second);
    } else if (name.starts_with("removed")) {
      std::filesystem::remove(path);
      ASSERT_TRUE(tool.WaitErr(c.says, 20s)) << c.name << tool.Err();
      PutFile(path, second);
    } else {
      PutFile(path, second);
    }
    EXPECT_TRUE(tool.WaitOutLines(
        "raw:", testsupport::GoodFrameCount(first) + testsupport::GoodFrameCount(second), 20s))
        << c.name << ": " << CountContaining(tool.Out(), "raw:") << " frames; " << tool.Err();
    EXPECT_NE(tool.Err().find(c.says), std::string::npos) << c.name << ": " << tool.Err();
    EXPECT_EQ(CountContaining(tool.Out(), "RTCM ERR"), 0u) << c.name;
  }
}

// The password leaves the process list at once; a '/' in it needs no escape;
// a URL among the ignored arguments is echoed without it.
TEST(LiveReliability, PasswordsAreNowhereToBeSeen) {
#ifdef _WIN32
  GTEST_SKIP() << "reads the command line from /proc";
#else
  if (!std::filesystem::exists("/proc/self/cmdline")) GTEST_SKIP() << "no /proc on this system";
  const std::string javad = testsupport::CaptureText("javad.rtcm").substr(0, 5000);
  for (const std::string userinfo : {"u:S3cr3tPW", "user:12345/S3cr3tPW"}) {
    TestCaster caster({{true, "ICY 200 OK\r\n", {javad}, 0ms, true}});
    // Both forms of an option with its value.
    const bool joined = userinfo.find('/') != std::string::npos;
    const std::string url = caster.Url("MNT", userinfo);
    LiveChild tool(joined
                       ? std::vector<std::string>{"-rtcmfile=" + url, "-rtcm-start=2020-01-01"}
                       : std::vector<std::string>{"-rtcmfile", url, "-rtcm-start", "2020-01-01"});
    ASSERT_TRUE(tool.WaitErr("connected (Ntrip/1.0)", 20s)) << userinfo << ": " << tool.Err();
    const std::string cmdline =
        testsupport::Slurp("/proc/" + std::to_string(tool.pid()) + "/cmdline");
    EXPECT_NE(cmdline.find("127.0.0.1"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("S3cr3tPW"), std::string::npos) << cmdline;
    const auto requests = caster.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("Authorization: Basic " + input::Base64(userinfo)),
              std::string::npos)
        << requests[0];
    EXPECT_EQ((tool.Out() + tool.Err()).find("S3cr3tPW"), std::string::npos);
  }
  const auto r = RunTool({"-rtcmfile", testsupport::DataPath("javad.rtcm"), "-quiet",
                          "ntrip://joe:pw-secret@host/MNT"});
  EXPECT_NE(r.err.find("\"ntrip://joe:***@host/MNT\""), std::string::npos) << r.err;
  EXPECT_EQ((r.out + r.err).find("pw-secret"), std::string::npos) << r.err;
#endif
}

// A caster that answers and closes without sending a byte of stream is not a
// connection that carried data: the pauses between attempts grow.
TEST(LiveReliability, BackoffGrowsWhileConnectionsCarryNothing) {
  TestCaster caster({{true, "ICY 200 OK\r\n\r\n", {}, 0ms, false}});
  LiveChild tool({"-rtcmfile", caster.Url("MNT")});
  EXPECT_TRUE(tool.WaitErr("connection lost (closed by the other end); reconnecting in 2 s", 20s))
      << tool.Err();
  EXPECT_EQ(tool.Err().find("raw:"), std::string::npos);
}

// -timeout is the longest silence, in the answer as in the stream: an answer or
// a table that comes slowly but steadily is taken.
TEST(LiveReliability, TimeoutIsTheLongestSilence) {
  const std::string javad = testsupport::CaptureText("javad.rtcm").substr(0, 5000);
  const std::string answer = "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n\r\n";
  // 14 steps 250 ms apart: longer than the limit of 2 s in all, never silent for long.
  auto slowly = [](const std::string& text) { return testsupport::Pieces(text, text.size() / 13); };
  TestCaster stream({{true, "", slowly(answer + javad), 250ms, false}});
  const auto r = RunTool({"-rtcmfile", stream.Url("MNT"), "-timeout", "2", "-no-reconnect",
                          "-rtcm-start", "2020-01-01"});
  EXPECT_NE(r.err.find("connection lost (closed by the other end)"), std::string::npos) << r.err;
  EXPECT_EQ(CountContaining(r.out, "raw:"), testsupport::GoodFrameCount(javad));

  std::string table = "SOURCETABLE 200 OK\r\n\r\n";
  for (int i = 0; i < 20; ++i) {
    table += "STR;MNT" + std::to_string(i) + ";X;RTCM 3.3;;2;GPS;N;DEU;50;8;0;0;g;none;B;N;0;\r\n";
  }
  table += "ENDSOURCETABLE\r\n";
  TestCaster lister({{true, "", slowly(table), 250ms, true}});
  const auto t = RunTool({"-rtcmfile", lister.Url(""), "-timeout", "2"});
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(CountContaining(t.out, "RTCM 3.3"), 20u) << t.err;
}

// A table beyond the size kept is listed as far as it came, without a cut
// line, and said to be incomplete.
TEST(LiveReliability, LargeCasterTableIsCompleteOrSaysItIsNot) {
  std::string table = "SOURCETABLE 200 OK\r\n\r\n";
  size_t rows = 0;
  while (table.size() < 18u * 1024 * 1024) {
    const std::string n = std::to_string(rows++);
    table += "STR;MOUNTPOINT" + n + ";Station " + n +
             ";RTCM 3.3;1005(10),1077(1);2;GPS+GLO;NET;DEU;50.00;8.00;0;0;g;none;B;N;9600;\r\n";
  }
  table += "ENDSOURCETABLE\r\n";
  TestCaster caster({{true, table, {}, 0ms, false}});
  const auto r = RunTool({"-rtcmfile", caster.Url("")});
  EXPECT_EQ(r.status, 1);
  const auto lines = testsupport::SplitLines(r.out);
  ASSERT_GT(lines.size(), 2u);
  const size_t listed = lines.size() - 1;
  EXPECT_LT(listed, rows);
  EXPECT_NE(r.err.find("the caster's table is longer than 16 MB; only the " +
                       std::to_string(listed) + " streams before that are listed"),
            std::string::npos)
      << r.err;
  // The last line listed is a whole record, not the start of one.
  EXPECT_NE(lines.back().find("MOUNTPOINT" + std::to_string(listed - 1) + " "), std::string::npos)
      << lines.back();
  EXPECT_NE(lines.back().find("1005(10),1077(1)"), std::string::npos) << lines.back();
}

#ifndef _WIN32

// The tool run by a shell: `script` with the tool as $0 and `args` after it.
LiveChild ShellChild(const std::string& script, std::vector<std::string> args = {},
                     bool pipe_stdin = false) {
  args.insert(args.begin(), {"-c", script, RTCMSCOPE_BINARY});
  return LiveChild("/bin/sh", args, pipe_stdin);
}

// True once the child has its handlers for `sig` in place (Linux tells).
bool WaitSignalCaught(const LiveChild& child, int sig) {
  const std::string status = "/proc/" + std::to_string(child.pid()) + "/status";
  return testsupport::WaitFor(
      [&] {
        const std::string text = testsupport::Slurp(status);
        const size_t at = text.find("SigCgt:");
        if (at == std::string::npos) return false;
        const unsigned long long mask = std::stoull(text.substr(at + 7), nullptr, 16);
        return ((mask >> (sig - 1)) & 1u) != 0;
      },
      20s);
}

// A report reader that stalls longer than -timeout is no silence of the
// caster: nothing is lost and no connection is given up.
TEST(LiveReliability, StalledOutputIsNoSilentConnection) {
  const std::string bytes = testsupport::CaptureText("20221213-010900.rtcm");
  TestCaster caster({{true, "ICY 200 OK\r\n", testsupport::Pieces(bytes, 4000), 5ms, false}});
  LiveChild tool = ShellChild(
      R"({ "$0" -rtcmfile "$1" -timeout 1 -no-reconnect -rtcm-start "2022-12-13 01:09:00"; )"
      R"(echo "status $?" >&2; } | { sleep 4; cat; })",
      {caster.Url("MNT")});
  EXPECT_EQ(tool.Wait(60s), 0) << tool.Err();
  EXPECT_NE(tool.Err().find("status 1"), std::string::npos) << tool.Err();
  EXPECT_NE(tool.Err().find("connection lost (closed by the other end)"), std::string::npos)
      << tool.Err();
  EXPECT_EQ(tool.Err().find("no data for"), std::string::npos) << tool.Err();
  EXPECT_EQ(CountContaining(tool.Out(), "raw:"), testsupport::GoodFrameCount(bytes));
}

// SIGINT, SIGTERM and SIGHUP end a run whose input is silent, in order: the
// frames taken are reported and the end is said.
TEST(LiveReliability, SignalsEndASilentRun) {
  const std::string javad = testsupport::CaptureText("javad.rtcm").substr(0, 5000);
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    LiveChild tool({"-rtcmfile", "-", "-rtcm-start", "2020-01-01"}, true);
    ASSERT_TRUE(tool.Write(javad));
    ASSERT_TRUE(tool.WaitOutLines("raw:", testsupport::GoodFrameCount(javad), 20s)) << tool.Err();
    tool.Interrupt(sig);
    // Standard input stays open: only the signal can end the run.
    EXPECT_EQ(tool.Wait(20s), 128 + sig) << sig;
    const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT";
    EXPECT_NE(tool.Err().find(std::string("interrupted by ") + name + " after 5000 bytes"),
              std::string::npos)
        << tool.Err();
    EXPECT_EQ(CountContaining(tool.Out(), "raw:"), testsupport::GoodFrameCount(javad)) << sig;
  }
}

// A FIFO that no writer has opened yet: the open must not hold the run.
TEST(LiveReliability, InterruptWhileWaitingForAFifosWriter) {
  if (!std::filesystem::exists("/proc/self/status")) GTEST_SKIP() << "no /proc on this system";
  ScratchDir dir;
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  LiveChild tool({"-rtcmfile", fifo});
  ASSERT_TRUE(WaitSignalCaught(tool, SIGINT));
  tool.Interrupt(SIGINT);
  EXPECT_EQ(tool.Wait(20s), 130);
  EXPECT_NE(tool.Err().find("interrupted by SIGINT after 0 bytes"), std::string::npos)
      << tool.Err();
}

// -json never truncates the input, named or given as standard input.
TEST(LiveReliability, JsonOutputIsNeverTheStandardInput) {
  ScratchDir dir;
  const std::string path = dir / "in.rtcm";
  const std::string javad = testsupport::CaptureText("javad.rtcm");
  PutFile(path, javad);
  for (const std::string& json : {path, std::string("/dev/stdin")}) {
    const auto r = RunProgram("/bin/sh", {"-c", R"(exec "$0" -rtcmfile - -quiet -json "$1" < "$2")",
                                          RTCMSCOPE_BINARY, json, path});
    EXPECT_EQ(r.status, 2) << json << ": " << r.err;
    EXPECT_NE(r.err.find("is the file standard input reads"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::Slurp(path), javad) << json;
  }
  // A device may be both: the null device is no input to keep.
  const auto null = RunProgram(
      "/bin/sh",
      {"-c", R"(exec "$0" -rtcmfile - -quiet -json /dev/null < /dev/null)", RTCMSCOPE_BINARY});
  EXPECT_EQ(null.status, 0) << null.err;
}

// With SIGPIPE ignored (as services run), a report reader that is gone ends a
// live run: the lost lines are said and give status 3.
TEST(LiveReliability, GoneReaderEndsALiveRunWithSigpipeIgnored) {
  const std::string javad = testsupport::CaptureText("javad.rtcm");
  LiveChild tool = ShellChild(
      R"(trap '' PIPE; { "$0" -rtcmfile - -rtcm-start 2020-01-01; echo "status $?" >&2; } )"
      R"(| head -n 1)",
      {}, true);
  // Frames keep coming; the reader went after the first line.
  for (size_t i = 0; i < 50 && tool.Err().find("status") == std::string::npos; ++i) {
    ASSERT_TRUE(tool.Write(javad.substr((i * 2000) % 38000, 2000)));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(tool.WaitErr("status 3", 20s)) << tool.Err();
  EXPECT_NE(tool.Err().find("cannot write to standard output: Broken pipe"), std::string::npos)
      << tool.Err();
  EXPECT_NE(tool.Err().find("report lines could not be written to standard output"),
            std::string::npos)
      << tool.Err();
}

#endif  // !_WIN32

}  // namespace
