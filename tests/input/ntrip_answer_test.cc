#include "input/ntrip_answer.h"

#include <gtest/gtest.h>

#include "support/chunked_capture.h"
#include "support/rtcm_scan.h"

namespace {

using input::NtripAnswer;
using Kind = NtripAnswer::Kind;

struct Fed {
  Kind kind;
  bool complete;
  std::string payload;
  int status;
  std::string body;
  std::string error;
  std::string form;
};

// Feeds `bytes` in pieces of `piece` bytes (0: at once), then the end when `eof`.
Fed Feed(const std::string& bytes, size_t piece, bool eof, bool want_table = false) {
  NtripAnswer a(want_table);
  std::vector<uint8_t> payload;
  const size_t step = piece == 0 ? bytes.size() + 1 : piece;
  for (size_t i = 0; i < bytes.size(); i += step) {
    const std::string part = bytes.substr(i, step);
    a.Feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()),
           payload);
  }
  if (eof) a.Eof();
  return {a.kind(),   a.Complete(), std::string(payload.begin(), payload.end()),
          a.status(), a.body(),     a.error(),
          a.form()};
}

TEST(NtripAnswer, ChunkedRealCaptureGivesTheStreamWhateverTheReadsAre) {
  const auto cap = testsupport::LoadChunkedCapture();
  ASSERT_GT(cap.payload.size(), 20000u);
  // The chunk-size lines sit inside frames: undecoded, most frames fail.
  const std::vector<uint8_t> raw(cap.chunks.begin(), cap.chunks.end());
  EXPECT_GT(testsupport::ScanFrames(raw).crc_fail, 80u);
  for (size_t piece : {0, 1, 2, 7, 100, 1460, 4096}) {
    const Fed f = Feed(testsupport::kChunkedStreamHeader + cap.chunks, piece, false);
    EXPECT_EQ(f.kind, Kind::kStream) << piece;
    EXPECT_FALSE(f.complete) << piece;
    EXPECT_EQ(f.error, "") << piece;
    EXPECT_EQ(f.form, "Ntrip/2.0, chunked");
    ASSERT_EQ(f.payload, cap.payload) << "read in pieces of " << piece;
  }
  const std::vector<uint8_t> decoded(cap.payload.begin(), cap.payload.end());
  const auto scan = testsupport::ScanFrames(decoded);
  EXPECT_EQ(scan.crc_fail, 0u);
  EXPECT_EQ(scan.good, 109u);
}

TEST(NtripAnswer, BrokenChunkEncodingEndsTheStreamAfterTheGoodBytes) {
  const auto cap = testsupport::LoadChunkedCapture();
  // The recording stops inside what should be a chunk-size line: the rest may
  // still come, so the stream waits.
  ASSERT_LT(cap.chunks.size(), cap.whole.size());
  const Fed waiting = Feed(testsupport::kChunkedStreamHeader + cap.whole, 512, false);
  EXPECT_EQ(waiting.kind, Kind::kStream);
  EXPECT_FALSE(waiting.complete);
  EXPECT_EQ(waiting.error, "");
  EXPECT_EQ(waiting.payload, cap.payload);
  // Once that line is complete it is no chunk size: the stream ends there.
  const Fed broken = Feed(testsupport::kChunkedStreamHeader + cap.whole + "\r\n", 512, false);
  EXPECT_TRUE(broken.complete);
  EXPECT_NE(broken.error.find("broke off"), std::string::npos) << broken.error;
  EXPECT_EQ(broken.payload, cap.payload);
}

TEST(NtripAnswer, EveryKindOfAnswerInBothRevisions) {
  const auto capture = testsupport::ReadAll(testsupport::DataPath("javad.rtcm"));
  const std::string data(capture.begin(), capture.begin() + 300);
  const std::string table =
      "STR;MNT1;Here;RTCM 3.3;1077(1);2;GPS+GLO;NET;DEU;50.09;8.66;0;0;gen;none;B;N;9600;\r\n"
      "STR;MNT2;There;RTCM 3.2;1004(1);2;GPS;NET;DEU;48.1;11.5;0;0;gen;none;B;N;9600;\r\n"
      "ENDSOURCETABLE\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool want_table;
    bool eof;
    Kind kind;
    bool complete;
    std::string payload;
    int status;
    const char* body_has;
    const char* error_has;
  } cases[] = {
      {"rev 1 stream, data in the same read", "ICY 200 OK\r\n" + data, false, false, Kind::kStream,
       false, data, 0, "", ""},
      {"rev 2 stream without chunks, to the end of the connection",
       "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nConnection: close\r\n\r\n" + data, false,
       true, Kind::kStream, true, data, 0, "", ""},
      {"rev 2 stream with a Content-Length ends there",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + data, false, false, Kind::kStream, true,
       data.substr(0, 5), 0, "", ""},
      {"rev 1 table (a peer caster's exact answer)",
       "SOURCETABLE 200 OK\r\nServer: RTKLIB 2.4.3 b34\r\nConnection: close\r\nContent-Type: "
       "text/plain\r\n"
       "Content-Length: 26\r\n\r\nSTR;MNT;\r\nENDSOURCETABLE\r\n",
       true, false, Kind::kTable, true, "", 0, "STR;MNT;", ""},
      {"rev 1 table without header lines", "SOURCETABLE 200 OK\r\n" + table, false, false,
       Kind::kTable, true, "", 0, "STR;MNT2", ""},
      {"rev 1 table cut by the end of the connection", "SOURCETABLE 200 OK\r\n\r\nSTR;A;\r\n", true,
       true, Kind::kTable, true, "", 0, "STR;A;", ""},
      {"rev 2 table asked for",
       "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: "
       "gnss/sourcetable\r\nContent-Length: " +
           std::to_string(table.size()) + "\r\n\r\n" + table,
       true, false, Kind::kTable, true, "", 0, "STR;MNT1", ""},
      {"rev 2 table instead of a stream",
       "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::string("10\r\n") + table.substr(0, 16) + "\r\n" + "7\r\n" + table.substr(16, 7) +
           "\r\n0\r\n\r\n",
       false, false, Kind::kTable, true, "", 0, "STR;MNT1;Here;RTCM", ""},
      {"rev 2 refusal of the credentials",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/M\"\r\nContent-Length: "
       "0\r\n\r\n",
       false, false, Kind::kRefused, true, "", 401, "", ""},
      {"rev 1 refusal", "HTTP/1.0 401 Unauthorized\r\n\r\n", false, true, Kind::kRefused, true, "",
       401, "", ""},
      {"unknown mountpoint, 404 with the table",
       "HTTP/1.1 404 Not Found\r\nContent-Type: gnss/sourcetable\r\nContent-Length: " +
           std::to_string(table.size()) + "\r\n\r\n" + table,
       false, false, Kind::kRefused, true, "", 404, "STR;MNT2", ""},
      {"busy caster", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy", false,
       false, Kind::kRefused, true, "", 503, "busy", ""},
      {"a receiver's raw port, not a caster", data, false, false, Kind::kMalformed, false, "", 0,
       "", "begins with bytes"},
      {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2\r\n", false, false, Kind::kMalformed,
       false, "", 0, "", "\"SSH-2.0-OpenSSH_9.2\""},
      {"closed mid-answer", "HTTP/1.1 200 OK\r\nNtrip-Ver", false, true, Kind::kMalformed, true, "",
       0, "", "middle of its answer"},
      {"not HTTP after all", "HTTP/x 200\r\n\r\n", false, false, Kind::kMalformed, false, "", 0, "",
       "not valid HTTP"},
      // What a caster sends beside the forms above is still its answer, not stream bytes.
      {"rev 1 stream after header lines and an empty line",
       "ICY 200 OK\r\nServer: X/1.0\r\n\r\n" + data, false, false, Kind::kStream, false, data, 0,
       "", ""},
      {"rev 1 answer with nothing after its empty line", "ICY 200 OK\r\n\r\n", false, true,
       Kind::kStream, true, "", 0, "", ""},
      {"interim answers before the stream",
       "HTTP/1.1 100 Continue\r\n\r\n\r\nHTTP/1.1 102 Processing\n\nHTTP/1.1 200 OK\r\n\r\n" + data,
       false, true, Kind::kStream, true, data, 0, "", ""},
      {"bare LF line ends", "HTTP/1.1 404 Not Found\nServer: X\n\n", false, false, Kind::kRefused,
       false, "", 404, "", ""},
      {"a status line, then the close", "HTTP/1.0 401 Unauthorized\r\n", false, true,
       Kind::kRefused, true, "", 401, "", ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {0, 1, 3}) {
      const Fed f = Feed(c.bytes, piece, c.eof, c.want_table);
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(f.kind, c.kind);
      EXPECT_EQ(f.complete, c.complete);
      EXPECT_EQ(f.payload, c.payload);
      if (c.kind == Kind::kRefused) {
        EXPECT_EQ(f.status, c.status);
      }
      EXPECT_NE(f.body.find(c.body_has), std::string::npos) << f.body;
      EXPECT_NE(f.error.find(c.error_has), std::string::npos) << f.error;
    }
  }
}

TEST(NtripAnswer, TextFromTheCasterIsMadePrintable) {
  NtripAnswer a(false);
  std::vector<uint8_t> p;
  const std::string s = "HTTP/1.1 403 Forbidden \xE2\x80\xAE\r\nContent-Length: 0\r\n\r\n";
  a.Feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()), p);
  EXPECT_EQ(a.kind(), Kind::kRefused);
  EXPECT_EQ(a.reason(), "Forbidden ???");
}

}  // namespace
