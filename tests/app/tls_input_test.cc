// ntrips:// through the built tool against a real TLS front (socat) before the
// scripted caster, with an authority made for the test: a certificate that
// passes gives the file's report; each failed check refuses with its own line.
#include <gtest/gtest.h>

#include "support/live_child.h"
#include "support/report_text.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/test_caster.h"
#include "support/tls_front.h"

#ifndef _WIN32

namespace {

using namespace std::chrono_literals;
using testsupport::CasterScript;
using testsupport::LiveChild;
using testsupport::TestCaster;
using testsupport::TestPki;
using testsupport::TlsFront;

constexpr const char* kTlsJavadStart = "2020-01-01";

std::string TlsUrl(const TlsFront& front, const std::string& mount) {
  return "ntrips://joe:pw-secret@127.0.0.1:" + std::to_string(front.port()) + "/" + mount;
}

// The test needs openssl and socat; without them it says so and is skipped.
#define REQUIRE_TLS_TOOLS(pki)                                                           \
  do {                                                                                   \
    if (!input::kHaveTls) GTEST_SKIP() << "this build has no TLS";                       \
    if (testsupport::ProgramOnPath("socat").empty())                                     \
      GTEST_SKIP() << "socat is not installed (scripts/install-deps)";                   \
    if (!(pki).ok()) GTEST_SKIP() << "the openssl command cannot make a test authority"; \
  } while (0)

TEST(TlsInput, TrustedCertificateGivesTheFilesReport) {
  TestPki pki;
  REQUIRE_TLS_TOOLS(pki);
  ASSERT_TRUE(pki.Server("good", "IP:127.0.0.1,DNS:localhost", 2));
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  TestCaster caster({{true, "ICY 200 OK\r\n", testsupport::Pieces(bytes, 1000), 1ms, true}});
  TlsFront front(pki.Path("good.pem"), pki.Path("good.key"), caster.port());
  ASSERT_TRUE(front.ready()) << front.Err();

  const auto file = testsupport::RunTool(
      {"-rtcmfile", testsupport::DataPath("javad.rtcm"), "-rtcm-start", kTlsJavadStart});
  ASSERT_EQ(file.status, 0) << file.err;
  LiveChild tool(
      {"-rtcmfile", TlsUrl(front, "MNT"), "-tls-ca", pki.Ca(), "-rtcm-start", kTlsJavadStart});
  ASSERT_TRUE(tool.WaitOutLines("raw:", testsupport::GoodFrameCount(bytes), 30s)) << tool.Err();
  tool.Interrupt();
  EXPECT_EQ(tool.Wait(20s), 130) << tool.Err();
  EXPECT_EQ(testsupport::MaskedRecords(tool.Out()), testsupport::MaskedRecords(file.out));
  EXPECT_NE(tool.Err().find("ntrips://joe@127.0.0.1:" + std::to_string(front.port()) +
                            "/MNT: connected (Ntrip/1.0, TLS)"),
            std::string::npos)
      << tool.Err();
  EXPECT_EQ(tool.Err().find("warning"), std::string::npos) << tool.Err();
  // The request went through the tunnel whole, credentials included.
  ASSERT_EQ(caster.Requests().size(), 1u);
  EXPECT_NE(caster.Requests()[0].find("GET /MNT HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(caster.Requests()[0].find("Authorization: Basic "), std::string::npos);
}

TEST(TlsInput, CasterTableComesOverTlsToo) {
  TestPki pki;
  REQUIRE_TLS_TOOLS(pki);
  ASSERT_TRUE(pki.Server("good", "IP:127.0.0.1,DNS:localhost", 2));
  TestCaster caster(
      {{true,
        "SOURCETABLE 200 OK\r\n\r\n"
        "STR;NEAR;Munich;RTCM 3.2;1004(1);2;GPS;NET;DEU;48.12;11.52;1;1;x;none;B;N;0;\r\n"
        "ENDSOURCETABLE\r\n",
        {},
        0ms,
        false}});
  TlsFront front(pki.Path("good.pem"), pki.Path("good.key"), caster.port());
  ASSERT_TRUE(front.ready()) << front.Err();
  const auto r = testsupport::RunTool({"-rtcmfile", TlsUrl(front, ""), "-tls-ca", pki.Ca()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("NEAR        RTCM 3.2  GPS"), std::string::npos) << r.out;
}

TEST(TlsInput, EachFailedCheckRefusesWithItsLineAndStatus1) {
  TestPki pki;
  REQUIRE_TLS_TOOLS(pki);
  ASSERT_TRUE(pki.Server("good", "IP:127.0.0.1,DNS:localhost", 2));
  ASSERT_TRUE(pki.Server("othername", "DNS:caster.example.org", 2));
  ASSERT_TRUE(pki.Server("expired", "IP:127.0.0.1,DNS:localhost", -1));
  ASSERT_TRUE(pki.Server("selfsigned", "IP:127.0.0.1,DNS:localhost", 2, true));
  TestCaster caster({{true, "ICY 200 OK\r\n", {"never sent"}, 0ms, true}});
  struct Case {
    const char* cert;
    bool private_ca;  // -tls-ca names the test authority
    const char* says;
  } cases[] = {
      {"othername", true, "is not for 127.0.0.1 (host name check failed)"},
      {"expired", true, "has expired"},
      // The system's store knows nothing of the test authority.
      {"good", false,
       "is signed by no trusted authority (unable to get local issuer certificate); -tls-ca FILE "
       "trusts a private one"},
      {"selfsigned", true, "is signed by no trusted authority (self-signed certificate)"},
  };
  for (const Case& c : cases) {
    TlsFront front(pki.Path(std::string(c.cert) + ".pem"), pki.Path(std::string(c.cert) + ".key"),
                   caster.port());
    ASSERT_TRUE(front.ready()) << front.Err();
    std::vector<std::string> args = {"-rtcmfile", TlsUrl(front, "MNT"), "-timeout", "10"};
    if (c.private_ca) args.insert(args.end(), {"-tls-ca", pki.Ca()});
    const auto r = testsupport::RunTool(args);
    EXPECT_EQ(r.status, 1) << c.cert << ": " << r.err;
    const std::string line =
        "rtcmscope: cannot read ntrips://joe@127.0.0.1:" + std::to_string(front.port()) +
        "/MNT: the TLS certificate of 127.0.0.1:" + std::to_string(front.port()) + " " + c.says;
    EXPECT_NE(r.err.find(line), std::string::npos) << c.cert << ": " << r.err;
    EXPECT_EQ(testsupport::SplitLines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.find("pw-secret"), std::string::npos) << r.err;
  }
  // Nothing reached the caster: the credentials were never sent to an unchecked peer.
  EXPECT_TRUE(caster.Requests().empty());
}

// -tls-insecure takes any certificate, says so on every connection, and a
// connection over TLS is made again like a plain one.
TEST(TlsInput, InsecureSkipsTheCheckWarningOnEveryConnection) {
  TestPki pki;
  REQUIRE_TLS_TOOLS(pki);
  ASSERT_TRUE(pki.Server("expired", "DNS:caster.example.org", -1));
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  // Each connection carries the capture and closes.
  TestCaster caster({{true, "ICY 200 OK\r\n", testsupport::Pieces(bytes, 1000), 1ms}});
  TlsFront front(pki.Path("expired.pem"), pki.Path("expired.key"), caster.port());
  ASSERT_TRUE(front.ready()) << front.Err();
  LiveChild tool(
      {"-rtcmfile", TlsUrl(front, "MNT"), "-tls-insecure", "-rtcm-start", kTlsJavadStart});
  const size_t frames = testsupport::GoodFrameCount(bytes);
  ASSERT_TRUE(tool.WaitOutLines("raw:", 2 * frames, 30s)) << tool.Err();
  ASSERT_TRUE(tool.WaitErr("reconnected (Ntrip/1.0, TLS) at attempt 1", 10s)) << tool.Err();
  tool.Interrupt();
  (void)tool.Wait(20s);
  const std::string warning = "ntrips://joe@127.0.0.1:" + std::to_string(front.port()) +
                              "/MNT: warning: -tls-insecure: the caster's certificate is not "
                              "checked";
  EXPECT_GE(testsupport::CountContaining(tool.Err(), warning), 2u) << tool.Err();
  EXPECT_EQ(tool.Err().find("pw-secret"), std::string::npos) << tool.Err();
}

}  // namespace

#endif  // !_WIN32
