// -gga through the built tool: the scripted caster serves its mountpoint only
// after a GGA sentence with a valid checksum and the expected position, as a
// network caster (VRS, nearest base) does, and keeps every later sentence.
#include <gtest/gtest.h>

#include "support/chunked_capture.h"
#include "support/live_child.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/test_caster.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CasterScript;
using testsupport::LiveChild;
using testsupport::TestCaster;

constexpr const char* kMunich = "4807.03800,N,01131.00000,E";

TEST(GgaInput, NetworkMountpointIsServedAfterAValidSentenceRev1AndRev2) {
  const auto cap = testsupport::LoadChunkedCapture();
  const std::string javad = testsupport::CaptureText("javad.rtcm");
  const std::string table =
      "STR;NEAR;Munich;RTCM 3.2;1004(1);2;GPS;NET;DEU;48.1173;11.516666667;1;1;x;none;B;N;0;\r\n"
      "ENDSOURCETABLE\r\n";
  struct Case {
    const char* name;
    std::vector<CasterScript> scripts;
    std::vector<std::string> gga;
    size_t frames;
  } cases[] = {
      {"rev 1",
       {{true, "ICY 200 OK\r\n", testsupport::Pieces(javad, 1000), 1ms, true, kMunich}},
       {"-gga", "48.1173,11.516666667,545.4"},
       testsupport::GoodFrameCount(javad)},
      {"rev 2, chunked",
       {{true, testsupport::kChunkedStreamHeader, testsupport::Pieces(cap.chunks, 700), 1ms, true,
         kMunich}},
       {"-gga", "48.1173,11.516666667,545.4"},
       testsupport::GoodFrameCount(cap.payload)},
      // The table first (no sentence asked for), then the stream at the table's position.
      {"auto",
       {{true, "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n" + table, {}, 0ms, false},
        {true, "ICY 200 OK\r\n", testsupport::Pieces(javad, 1000), 1ms, true, kMunich}},
       {"-gga", "auto"},
       testsupport::GoodFrameCount(javad)},
  };
  for (const Case& c : cases) {
    TestCaster caster(c.scripts);
    std::vector<std::string> args = {"-rtcmfile", caster.Url("NEAR"), "-quiet", "-json",
                                     "-",         "-gga-every",       "0.2"};
    args.insert(args.end(), c.gga.begin(), c.gga.end());
    LiveChild tool(args);
    ASSERT_TRUE(tool.WaitOutLines("\"kind\":\"frame\"", c.frames, 30s))
        << c.name << ": " << tool.Err();
    // Sent again while the connection lasts, each with its own time and checksum.
    EXPECT_TRUE(testsupport::WaitFor([&] { return caster.Ggas().size() >= 3; }, 30s)) << c.name;
    tool.Interrupt();
    (void)tool.Wait(20s);
    const auto ggas = caster.Ggas();
    for (const std::string& s : ggas) {
      EXPECT_TRUE(testsupport::NmeaChecksumHolds(s)) << c.name << ": " << s;
      EXPECT_EQ(testsupport::GgaPositionFields(s), kMunich) << c.name << ": " << s;
    }
    EXPECT_EQ(caster.Connections(), static_cast<int>(c.scripts.size())) << c.name;
    EXPECT_EQ(tool.Err().find("lost"), std::string::npos) << c.name << ": " << tool.Err();
  }
}

TEST(GgaInput, WrongPositionIsRefusedAndAutoNeedsTheMountpointsPosition) {
  const std::string table =
      "STR;NEAR;Munich;RTCM 3.2;1004(1);2;GPS;NET;DEU;;;1;1;x;none;B;N;0;\r\n"
      "ENDSOURCETABLE\r\n";
  const CasterScript table_script{
      true, "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n" + table, {}, 0ms, false};
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-gga", "-33.8688,151.2093,58"}, ": the caster answered 400 Bad Request"},
      {{"-gga", "auto"}, ": -gga auto: the caster's table gives NEAR no position"},
  };
  for (const Case& c : cases) {
    TestCaster caster({c.args[1] == "auto"
                           ? table_script
                           : CasterScript{true, "ICY 200 OK\r\n", {"x"}, 0ms, true, kMunich}});
    std::vector<std::string> args = {"-rtcmfile", caster.Url("NEAR")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunTool(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("rtcmscope: cannot read " + caster.Url("NEAR") + c.says),
              std::string::npos)
        << r.err;
  }
  const auto tcp = testsupport::RunTool({"-rtcmfile", "tcp://127.0.0.1:1", "-gga", "auto"});
  EXPECT_EQ(tcp.status, 2);
  EXPECT_NE(tcp.err.find("-gga works with an ntrip:// or ntrips:// mountpoint"), std::string::npos);
}

}  // namespace
