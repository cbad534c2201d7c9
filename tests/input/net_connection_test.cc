#include "input/net_connection.h"

#include <gtest/gtest.h>

#include <array>

#include "input/caster_table.h"
#include "input/ntrip_request.h"
#include "support/chunked_capture.h"
#include "support/rtcm_scan.h"
#include "support/test_caster.h"

namespace {

using namespace std::chrono_literals;
using input::ReadStatus;
using testsupport::CasterScript;
using testsupport::TestCaster;

struct Outcome {
  std::string bytes;
  ReadStatus last = ReadStatus::kRetry;
  std::string error;
  bool established = false;
  std::string form;
};

// Reads the connection to its end or failure (at most `max`).
Outcome Drain(input::NetConnection& c, std::chrono::milliseconds max = 20s) {
  Outcome o;
  std::array<uint8_t, 4096> buf;
  const auto deadline = std::chrono::steady_clock::now() + max;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto r = c.Read(buf, 200ms);
    o.last = r.status;
    if (r.status == ReadStatus::kData)
      o.bytes.append(buf.begin(), buf.begin() + static_cast<long>(r.size));
    if (r.status == ReadStatus::kEnd || r.status == ReadStatus::kError) {
      o.error = r.error;
      break;
    }
  }
  o.established = c.Established();
  o.form = c.Form();
  return o;
}

input::StreamUrl Url(const std::string& text) {
  auto u = input::ParseStreamUrl(text);
  EXPECT_TRUE(u.ok()) << text << ": " << u.status();
  return u.value_or(input::StreamUrl{});
}

std::string File(const char* name) {
  const auto b = testsupport::ReadAll(testsupport::DataPath(name));
  return std::string(b.begin(), b.end());
}

TEST(NetConnection, StreamsOfEveryFormArriveWhole) {
  const auto cap = testsupport::LoadChunkedCapture();
  const std::string javad = File("javad.rtcm");
  struct Case {
    const char* name;
    CasterScript script;
    bool ntrip;
    std::string want;
    const char* form;
  } cases[] = {
      {"rev 2, chunk boundaries inside frames",
       {true, testsupport::kChunkedStreamHeader, testsupport::Pieces(cap.chunks, 700), 1ms},
       true,
       cap.payload,
       "Ntrip/2.0, chunked"},
      {"rev 1",
       {true, "ICY 200 OK\r\n", testsupport::Pieces(javad, 1000), 1ms},
       true,
       javad,
       "Ntrip/1.0"},
      {"TCP port", {false, "", testsupport::Pieces(javad, 1000), 1ms}, false, javad, "TCP"},
  };
  for (const Case& c : cases) {
    TestCaster caster({c.script});
    input::NetConnection conn(Url(c.ntrip ? caster.Url("MOUNT") : caster.TcpUrl()));
    const Outcome o = Drain(conn);
    EXPECT_EQ(o.last, ReadStatus::kEnd) << c.name << ": " << o.error;
    EXPECT_TRUE(o.established) << c.name;
    EXPECT_EQ(o.form, c.form) << c.name;
    EXPECT_EQ(o.bytes, c.want) << c.name;
  }
}

TEST(NetConnection, RequestIsRev2WithBasicCredentials) {
  TestCaster caster({{true, "ICY 200 OK\r\n", {}, 0ms}});
  input::NetConnection conn(Url(caster.Url("MNT", "joe:pw%40x")));
  Drain(conn);
  const auto requests = caster.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& r = requests[0];
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "GET /MNT HTTP/1.1");
  EXPECT_NE(r.find("\r\nNtrip-Version: Ntrip/2.0\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nUser-Agent: NTRIP "), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nAuthorization: Basic " + input::Base64("joe:pw@x") + "\r\n"),
            std::string::npos)
      << r;
}

TEST(NetConnection, RefusalsSayWhyAndNameNoPassword) {
  const std::string table =
      "STR;MNT1;A;RTCM 3.3;;2;GPS;N;DEU;50;8;0;0;g;none;B;N;0;\r\n"
      "STR;MNT2;B;RTCM 3.2;;2;GPS;N;DEU;48;11;0;0;g;none;B;N;0;\r\nENDSOURCETABLE\r\n";
  struct Case {
    const char* name;
    std::string answer;
    bool hold;
    const char* userinfo;
    const char* says;
  } cases[] = {
      {"wrong credentials", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", true,
       "joe:pw-secret", "the caster refused the credentials (401 Unauthorized)"},
      {"no credentials", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", true, "",
       "wants credentials (401 Unauthorized): give them in the URL or in NTRIP_USER and "
       "NTRIP_PASSWORD"},
      {"rev 1 caster, unknown mountpoint", "SOURCETABLE 200 OK\r\n\r\n" + table, false,
       "joe:pw-secret", "the caster does not offer mountpoint NOPE; it offers: MNT1, MNT2"},
      {"rev 2 caster, unknown mountpoint",
       "HTTP/1.1 404 Not Found\r\nContent-Type: gnss/sourcetable\r\nContent-Length: " +
           std::to_string(table.size()) + "\r\n\r\n" + table,
       true, "joe:pw-secret",
       "does not offer mountpoint NOPE (404 Not Found); it offers: MNT1, MNT2"},
      {"HTTP error", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy", true,
       "joe:pw-secret", "the caster answered 503 Service Unavailable"},
      {"closed without a word", "", false, "joe:pw-secret",
       "closed the connection without an answer (some casters do so on wrong credentials)"},
      {"a receiver's port", std::string("\xD3\x00\x13\x3E\xD7\xD3\x02\x02\x98\x0E", 10), true, "",
       "not an NTRIP caster's"},
  };
  for (const Case& c : cases) {
    TestCaster caster({{true, c.answer, {}, 0ms, c.hold}});
    input::NetConnection conn(Url(caster.Url("NOPE", c.userinfo)));
    const Outcome o = Drain(conn, 10s);
    EXPECT_EQ(o.last, ReadStatus::kError) << c.name;
    EXPECT_FALSE(o.established) << c.name;
    EXPECT_NE(o.error.find(c.says), std::string::npos) << c.name << ": " << o.error;
    EXPECT_EQ(o.error.find("pw-secret"), std::string::npos) << o.error;
  }
}

TEST(NetConnection, UnreachableHostsFail) {
  uint16_t closed_port = 0;
  {
    TestCaster gone({CasterScript{}});
    closed_port = gone.port();
  }
  struct Case {
    std::string url;
    const char* says;
  } cases[] = {
      {"tcp://127.0.0.1:" + std::to_string(closed_port), "cannot connect to 127.0.0.1:"},
      {"ntrip://u:pw-secret@no-such-host.invalid/M", "cannot resolve no-such-host.invalid"},
  };
  for (const Case& c : cases) {
    input::NetConnection conn(Url(c.url));
    const Outcome o = Drain(conn, 30s);
    EXPECT_EQ(o.last, ReadStatus::kError) << c.url;
    EXPECT_NE(o.error.find(c.says), std::string::npos) << o.error;
    EXPECT_EQ(o.error.find("pw-secret"), std::string::npos) << o.error;
  }
}

TEST(NetConnection, CasterTableIsFetched) {
  const std::string table =
      "STR;MNT1;A;RTCM 3.3;1077(1);2;GPS;N;DEU;50.00;8.00;0;0;g;none;B;N;0;\r\nENDSOURCETABLE\r\n";
  TestCaster rev1(
      {{true, "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n" + table, {}, 0ms, true}});
  TestCaster rev2(
      {{true,
        "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/sourcetable\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
            [&] {
              char size[16];
              std::snprintf(size, sizeof size, "%zx\r\n", table.size());
              return size + table + "\r\n0\r\n\r\n";
            }(),
        {},
        0ms,
        true}});
  for (TestCaster* c : {&rev1, &rev2}) {
    const auto fetched = input::FetchCasterTable(Url(c->Url("")), {}, 10s);
    ASSERT_TRUE(fetched.ok()) << fetched.status();
    EXPECT_FALSE(fetched.value().cut);
    const std::string& text = fetched.value().text;
    EXPECT_EQ(text.substr(0, text.find("ENDSOURCETABLE")),
              table.substr(0, table.find("ENDSOURCETABLE")));
    const auto requests = c->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET / HTTP/1.1");
  }
  TestCaster silent({{true, "", {}, 0ms, true}});
  const auto fetched = input::FetchCasterTable(Url(silent.Url("")), {}, 300ms);
  EXPECT_EQ(fetched.status().message(), "no complete answer in time");
}

}  // namespace
