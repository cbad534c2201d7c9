// Live inputs through the built tool: standard input, a growing file, a TCP
// port and NTRIP casters (our scripted one, and Debian's rtklib str2str as a
// peer). A stream must give the report of the same bytes read from a file,
// frame for frame; only clock fields differ.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "input/ntrip_request.h"
#include "support/chunked_capture.h"
#include "support/live_child.h"
#include "support/loopback_port.h"
#include "support/report_text.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/test_caster.h"
#include "support/tls_front.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CasterScript;
using testsupport::CountContaining;
using testsupport::LiveChild;
using testsupport::MaskedRecords;
using testsupport::RunTool;
using testsupport::SplitLines;
using testsupport::TestCaster;

constexpr const char* kJavadStart = "2020-01-01";

// Where each good frame starts and how long it is.
std::vector<std::pair<size_t, size_t>> Frames(const std::string& s) {
  const auto scan = testsupport::ScanFrames(std::vector<uint8_t>(s.begin(), s.end()));
  std::vector<std::pair<size_t, size_t>> f;
  for (size_t i = 0; i < scan.good_offsets.size(); ++i) {
    f.emplace_back(scan.good_offsets[i], scan.good_lengths[i]);
  }
  return f;
}

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& bytes = "") {
    const int fd = testsupport::MakeTempFile("rtcmscope-live", path_);
    ::close(fd);
    Append(bytes);
  }
  ~ScratchFile() { std::filesystem::remove(testsupport::Utf8(path_)); }
  void Append(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The report of `bytes` read from a file, clock fields masked.
std::string FileRecords(const std::string& bytes, const char* start) {
  ScratchFile f(bytes);
  const auto r = RunTool({"-rtcmfile", f.path(), "-rtcm-start", start});
  EXPECT_EQ(r.status, 0) << r.err;
  return MaskedRecords(r.out);
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
  }
  ~ScopedEnv() {
#ifdef _WIN32
    _putenv_s(name_, "");
#else
    unsetenv(name_);
#endif
  }

 private:
  const char* name_;
};

// A run that never ends by itself is ended once it has reported `frames`
// frames; its status then is that of an interrupt where the platform can send one.
void EndLiveRun(LiveChild& tool) {
  tool.Interrupt();
  const int status = tool.Wait(20s);
  if (LiveChild::kCanInterrupt) {
    EXPECT_EQ(status, 130) << tool.Err();
  }
}

TEST(LiveInput, StandardInputReportsEachFrameAsItArrives) {
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  LiveChild tool({"-rtcmfile", "-", "-rtcm-start", kJavadStart}, true);
  ASSERT_TRUE(tool.started());
  // Less than one 4096-byte block, and the pipe stays open: the frames in it
  // must still be reported.
  const std::string first = bytes.substr(0, 3000);
  ASSERT_TRUE(tool.Write(first));
  EXPECT_TRUE(tool.WaitOutLines("raw:", testsupport::GoodFrameCount(first), 15s)) << tool.Out();
  for (size_t i = 3000; i < bytes.size(); i += 777) ASSERT_TRUE(tool.Write(bytes.substr(i, 777)));
  tool.CloseStdin();
  EXPECT_EQ(tool.Wait(30s), 0) << tool.Err();
  EXPECT_EQ(MaskedRecords(tool.Out()), FileRecords(bytes, kJavadStart));
}

TEST(LiveInput, JsonLinesOfAStreamComeAsItsFramesArrive) {
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  LiveChild tool({"-rtcmfile", "-", "-quiet", "-json", "-", "-rtcm-start", kJavadStart}, true);
  ASSERT_TRUE(tool.started());
  const std::string first = bytes.substr(0, 3000);
  ASSERT_TRUE(tool.Write(first));
  EXPECT_TRUE(tool.WaitOutLines("\"kind\":\"frame\"", testsupport::GoodFrameCount(first), 15s))
      << tool.Out();
  tool.CloseStdin();
  EXPECT_EQ(tool.Wait(30s), 0) << tool.Err();
}

TEST(LiveInput, FollowedFileReportsWhatIsAppended) {
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  const auto frames = Frames(bytes);
  const size_t cut = frames[60].first + 5;  // a frame cut by the writer's timing
  ScratchFile f(bytes.substr(0, cut));
  LiveChild tool({"-rtcmfile", f.path(), "-follow", "-rtcm-start", kJavadStart});
  ASSERT_TRUE(tool.WaitOutLines("raw:", 60, 15s)) << tool.Err();
  for (size_t i = cut; i < bytes.size(); i += 5000) f.Append(bytes.substr(i, 5000));
  ASSERT_TRUE(tool.WaitOutLines("raw:", frames.size(), 15s)) << tool.Err();
  EXPECT_TRUE(tool.running()) << "the end of the file is not the end of the run";
  EndLiveRun(tool);
  EXPECT_EQ(MaskedRecords(tool.Out()), FileRecords(bytes, kJavadStart));
}

TEST(LiveInput, SummaryOfAnInterruptedRunCoversWhatWasReceived) {
  if (!LiveChild::kCanInterrupt) GTEST_SKIP() << "no interrupt to send on this platform";
  const std::string bytes = testsupport::CaptureText("javad.rtcm").substr(0, 20000);
  ScratchFile f(bytes);
  LiveChild tool({"-rtcmfile", f.path(), "-follow", "-summary", "-rtcm-start", kJavadStart});
  ASSERT_TRUE(tool.WaitOutLines("raw:", testsupport::GoodFrameCount(bytes), 15s)) << tool.Err();
  EndLiveRun(tool);
  const std::string out = tool.Out();
  EXPECT_NE(out.find("] summary: "), std::string::npos) << out;
  EXPECT_NE(
      out.find("good frames       " + std::to_string(testsupport::GoodFrameCount(bytes)) + " "),
      std::string::npos)
      << out;
  EXPECT_NE(
      tool.Err().find("interrupted by SIGINT after " + std::to_string(bytes.size()) + " bytes"),
      std::string::npos)
      << tool.Err();
}

TEST(LiveInput, CasterStreamsGiveTheFilesReport) {
  const auto cap = testsupport::LoadChunkedCapture();
  const std::string javad = testsupport::CaptureText("javad.rtcm");
  struct Case {
    const char* name;
    CasterScript script;
    bool ntrip;
    std::string payload;
    const char* form;
  } cases[] = {
      {"rev 2, chunk boundaries inside frames",
       {true, testsupport::kChunkedStreamHeader, testsupport::Pieces(cap.chunks, 700), 2ms},
       true,
       cap.payload,
       "connected (Ntrip/2.0, chunked)"},
      {"rev 1",
       {true, "ICY 200 OK\r\n", testsupport::Pieces(javad, 1000), 2ms},
       true,
       javad,
       "connected (Ntrip/1.0)"},
      {"TCP port",
       {false, "", testsupport::Pieces(javad, 1000), 2ms},
       false,
       javad,
       "connected (TCP)"},
      // What comes before the stream is no part of it.
      {"rev 1 with header lines",
       {true, "ICY 200 OK\r\nServer: X/1.0\r\n\r\n", testsupport::Pieces(javad, 1000), 2ms},
       true,
       javad,
       "connected (Ntrip/1.0)"},
      {"an interim answer first",
       {true, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n\r\n",
        testsupport::Pieces(javad, 1000), 2ms},
       true,
       javad,
       "connected (Ntrip/2.0)"},
      {"bare LF line ends",
       {true, "HTTP/1.1 200 OK\nNtrip-Version: Ntrip/2.0\n\n", testsupport::Pieces(javad, 1000),
        2ms},
       true,
       javad,
       "connected (Ntrip/2.0)"},
  };
  for (const Case& c : cases) {
    TestCaster caster({c.script});
    const std::string url = c.ntrip ? caster.Url("MOUNT") : caster.TcpUrl();
    const auto r = RunTool({"-rtcmfile", url, "-rtcm-start", kJavadStart, "-no-reconnect"});
    EXPECT_EQ(r.status, 1) << c.name << ": the caster closing ends the run as a loss";
    EXPECT_NE(r.err.find(c.form), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("cannot read " + url + ": connection lost (closed by the other end)"),
              std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_EQ(CountContaining(r.out, "raw:"), testsupport::GoodFrameCount(c.payload)) << c.name;
    EXPECT_EQ(MaskedRecords(r.out), FileRecords(c.payload, kJavadStart)) << c.name;
  }
}

TEST(LiveInput, CredentialsFromTheEnvironmentGoToTheCasterOnly) {
  const std::string javad = testsupport::CaptureText("javad.rtcm").substr(0, 5000);
  TestCaster caster({{true, "ICY 200 OK\r\n", {javad}, 0ms}});
  ScopedEnv user("NTRIP_USER", "envuser");
  ScopedEnv password("NTRIP_PASSWORD", "env-secret");
  const auto r =
      RunTool({"-rtcmfile", caster.Url("MNT"), "-rtcm-start", kJavadStart, "-no-reconnect"});
  EXPECT_EQ(r.status, 1);
  const auto requests = caster.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("Authorization: Basic " + input::Base64("envuser:env-secret")),
            std::string::npos);
  EXPECT_EQ((r.out + r.err).find("env-secret"), std::string::npos);
  EXPECT_EQ(CountContaining(r.out, "raw:"), testsupport::GoodFrameCount(javad));
}

TEST(LiveInput, CasterFailuresGiveOneErrorLineWithoutThePassword) {
  uint16_t closed_port = 0;
  {
    TestCaster gone({CasterScript{}});
    closed_port = gone.port();
  }
  const std::string table =
      "STR;MNT1;A;RTCM 3.3;;2;GPS;N;DEU;50;8;0;0;g;none;B;N;0;\r\n"
      "STR;MNT2;B;RTCM 3.2;;2;GPS;N;DEU;48;11;0;0;g;none;B;N;0;\r\nENDSOURCETABLE\r\n";
  struct Case {
    const char* name;
    std::string answer;  // empty: no caster
    bool hold;
    std::string url;  // when there is no caster
    const char* says;
  } cases[] = {
      {"wrong credentials", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", true, "",
       "refused the credentials (401 Unauthorized)"},
      {"unknown mountpoint", "SOURCETABLE 200 OK\r\n\r\n" + table, false, "",
       "does not offer mountpoint NOPE; it offers: MNT1, MNT2"},
      {"HTTP error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", true, "",
       "answered 500 Internal Server Error"},
      {"silent caster", "", true, "", "no answer within 0.3 s"},
      // Said as soon as the status and header are in, whatever follows.
      {"not found, connection left open", "HTTP/1.1 404 Not Found\r\n\r\n", true, "",
       "answered 404 Not Found"},
      {"unauthorized, connection left open", "HTTP/1.1 401 Unauthorized\r\n\r\n", true, "",
       "refused the credentials (401 Unauthorized)"},
      {"bare LF line ends", "HTTP/1.1 500 Internal Server Error\nServer: X\n\n", true, "",
       "answered 500 Internal Server Error"},
      {"an interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", true,
       "", "refused the credentials (401 Unauthorized)"},
      {"status line, then closed", "HTTP/1.0 401 Unauthorized\r\n", false, "",
       "refused the credentials (401 Unauthorized)"},
      {"refused connection", "", false,
       "ntrip://joe:pw-secret@127.0.0.1:" + std::to_string(closed_port) + "/NOPE",
       "cannot connect to 127.0.0.1:"},
      {"DNS failure", "", false, "ntrip://joe:pw-secret@no-such-host.invalid/NOPE",
       "cannot resolve no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TestCaster> caster;
    std::string url = c.url;
    if (url.empty()) {
      caster = std::make_unique<TestCaster>(
          std::vector<CasterScript>{{true, c.answer, {}, 0ms, c.hold}});
      url = caster->Url("NOPE", "joe:pw-secret");
    }
    // Only the silent caster waits out the limit; on a busy machine the others
    // must not run into it.
    const bool silent = std::string(c.name) == "silent caster";
    const auto r = RunTool({"-rtcmfile", url, "-timeout", silent ? "0.3" : "20"});
    EXPECT_EQ(r.status, 1) << c.name;
    const auto lines = SplitLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << r.err;
    EXPECT_NE(lines[0].find("cannot read ntrip://joe@"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("/NOPE: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_EQ((r.out + r.err).find("pw-secret"), std::string::npos) << c.name;
  }
}

TEST(LiveInput, LostConnectionIsMadeAgainWithoutMixingFrames) {
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  const auto frames = Frames(bytes);
  const auto [start, len] = frames[80];
  const std::string first = bytes.substr(0, start + len / 2);  // ends inside frame 80
  const std::string again = bytes.substr(start);               // the next connection starts it anew
  // Without a restart of the frame search, the start of `again` would be taken
  // as the rest of the cut frame.
  struct Case {
    const char* name;
    bool first_holds;
    const char* lost;
  } cases[] = {
      {"dropped mid-frame", false,
       "connection lost (closed by the other end); reconnecting in 1 s"},
      {"silent mid-frame", true, "connection lost (no data for 0.3 s); reconnecting in 1 s"},
  };
  for (const Case& c : cases) {
    TestCaster caster(
        {{true, "ICY 200 OK\r\n", testsupport::Pieces(first, 1000), 1ms, c.first_holds},
         {true, "ICY 200 OK\r\n", testsupport::Pieces(again, 1000), 1ms, true},
         {true, "", {}, 0ms, true}});
    // A short limit only where silence is the case: a busy machine may pause longer.
    LiveChild tool({"-rtcmfile", caster.Url("MNT"), "-rtcm-start", kJavadStart, "-timeout",
                    c.first_holds ? "0.3" : "20"});
    ASSERT_TRUE(tool.WaitOutLines("raw:", frames.size(), 20s)) << c.name << ": " << tool.Err();
    EXPECT_TRUE(tool.WaitErr("reconnected (Ntrip/1.0) at attempt 1", 5s)) << tool.Err();
    EndLiveRun(tool);
    const std::string err = tool.Err();
    EXPECT_NE(err.find("rtcmscope: " + caster.Url("MNT") + ": " + c.lost), std::string::npos)
        << c.name << err;
    EXPECT_EQ(CountContaining(tool.Out(), "RTCM ERR"), 0u) << c.name;
    EXPECT_EQ(MaskedRecords(tool.Out()), FileRecords(bytes, kJavadStart)) << c.name;
  }
}

TEST(LiveInput, CasterTableInColumns) {
  const std::string table =
      "CAS;caster;2101;X;Op;0;DEU;50;8;0.0.0.0;0;http://x\r\n"
      "STR;FFMJ00DEU0;Frankfurt;RTCM "
      "3.3;1006(10),1077(1);2;GPS+GLO+GAL;IGS;DEU;50.09;8.66;0;0;T;none;B;N;9600;\r\n"
      "STR;WTZR;Wettzell;RTCM 3.2;1004(1);2;GPS+GLO;EUREF;DEU;49.14;12.88;0;0;L;none;B;N;5000;\r\n"
      "ENDSOURCETABLE\r\n";
  TestCaster caster(
      {{true, "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n" + table, {}, 0ms, false}});
  const auto r = RunTool({"-rtcmfile", caster.Url("")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "MOUNTPOINT  FORMAT    SYSTEMS      LATITUDE  LONGITUDE  IDENTIFIER  FORMAT-DETAILS\n"
            "FFMJ00DEU0  RTCM 3.3  GPS+GLO+GAL  50.09     8.66       Frankfurt   1006(10),1077(1)\n"
            "WTZR        RTCM 3.2  GPS+GLO      49.14     12.88      Wettzell    1004(1)\n");
  EXPECT_EQ(r.err, "");
}

TEST(LiveInput, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-rtcmfile", "tcp://host"}, "-rtcmfile: a tcp:// URL needs a port"},
      {{"-rtcmfile", "ntrip://joe:pw-secret@host"}, "needs '/' and a mountpoint"},
      {{"-rtcmfile", "ntrip://h/M", "-follow"}, "-follow works with a file"},
      {{"-rtcmfile", "-", "-follow"}, "-follow works with a file"},
      {{"-rtcmfile", "ntrip://h/M", "-timeout", "0"},
       "-timeout \"0\": expected a positive number of seconds"},
      {{"-rtcmfile", "ntrip://h/M", "-timeout"}, "-timeout: the value is missing"},
      {{"-rtcmfile", "ntrips://u:pw-secret@h/M", "-tls-ca", "no/such/ca.pem"},
       "-tls-ca \"no/such/ca.pem\": expected a readable file"},
  };
  for (const Case& c : cases) {
    const auto r = RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\ntry 'rtcmscope -h'\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pw-secret"), std::string::npos);
  }
}

#ifndef _WIN32

// Debian's rtklib str2str relays a real capture, written to its standard input
// once our tool is connected, as an NTRIP caster (credentials from the
// environment) and as a TCP server.
TEST(LiveInput, PeerCasterAndTcpServerGiveTheFilesReport) {
  const std::string str2str = testsupport::ProgramOnPath("str2str");
  if (str2str.empty()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  const std::string bytes = testsupport::CaptureText("20221213-010900.rtcm");
  const char* start = "2022-12-13 01:09:00";
  const std::string want = FileRecords(bytes, start);
  ScopedEnv user("NTRIP_USER", "user");
  ScopedEnv password("NTRIP_PASSWORD", "pass");
  for (const bool ntrip : {true, false}) {
    uint16_t port = 0;
    const auto started = testsupport::StartListeningPeer(
        str2str,
        [&](uint16_t at) {
          const std::string a = std::to_string(at);
          return std::vector<std::string>{
              "-out", ntrip ? "ntripc://user:pass@:" + a + "/MNT" : "tcpsvr://:" + a};
        },
        port);
    ASSERT_TRUE(started) << "str2str did not come to listen";
    LiveChild& peer = *started;
    const std::string p = std::to_string(port);
    const std::string url = ntrip ? "ntrip://127.0.0.1:" + p + "/MNT" : "tcp://127.0.0.1:" + p;
    LiveChild tool({"-rtcmfile", url, "-rtcm-start", start});
    ASSERT_TRUE(tool.WaitErr("connected (", 10s)) << url << ": " << tool.Err();
    // At a steady pace, as a station sends: the peer drops a client whose
    // socket buffer it finds full.
    for (size_t i = 0; i < bytes.size(); i += 2000) {
      ASSERT_TRUE(peer.Write(bytes.substr(i, 2000)));
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(tool.WaitOutLines("raw:", testsupport::GoodFrameCount(bytes), 30s))
        << url << ": " << tool.Err();
    EndLiveRun(tool);
    peer.Interrupt();
    EXPECT_EQ(MaskedRecords(tool.Out()), want) << url;
  }
}

#endif  // !_WIN32

}  // namespace
