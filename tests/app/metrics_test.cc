// -metrics through the built tool: a real Prometheus server scrapes it while
// it watches a stream of the scripted caster that drops once, and its query
// API must give back what the caster sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <map>

#include "support/live_child.h"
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

// The body of GET `target` on the loopback `port`; empty when it fails.
std::string LoopbackGet(uint16_t port, const std::string& target) {
  namespace asio = boost::asio;
  try {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    const std::string req = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    asio::write(s, asio::buffer(req));
    std::string all;
    boost::system::error_code ec;
    asio::read(s, asio::dynamic_buffer(all), ec);
    const size_t body = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.1 200", 0) != 0 && all.rfind("HTTP/1.0 200", 0) != 0) return "";
    return body == std::string::npos ? "" : all.substr(body + 4);
  } catch (const std::exception&) {
    return "";
  }
}

// A Prometheus server with a configuration and a data directory of its own,
// scraping `target_port` every second; ends with the object, or by itself
// after five minutes should the test die.
class ScrapingPrometheus {
 public:
  explicit ScrapingPrometheus(uint16_t target_port)
      : dir_(testsupport::MakeTempDir("rtcmscope-prometheus")) {
    const std::string prometheus = testsupport::ProgramOnPath("prometheus");
    const std::string timeout = testsupport::ProgramOnPath("timeout");
    if (prometheus.empty() || timeout.empty()) return;
    testsupport::WriteFileBytes(dir_ + "/prometheus.yml",
                                "global:\n"
                                "  scrape_interval: 1s\n"
                                "  evaluation_interval: 1s\n"
                                "scrape_configs:\n"
                                "  - job_name: rtcmscope\n"
                                "    static_configs:\n"
                                "      - targets: ['127.0.0.1:" +
                                    std::to_string(target_port) + "']\n");
    port_ = testsupport::FreeLoopbackPort();
    server_ = std::make_unique<LiveChild>(
        timeout,
        std::vector<std::string>{"300", prometheus, "--config.file=" + dir_ + "/prometheus.yml",
                                 "--storage.tsdb.path=" + dir_ + "/data",
                                 "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
        false);
  }
  ~ScrapingPrometheus() {
    if (server_) {
      server_->Interrupt(SIGTERM);  // timeout(1) hands it on
      (void)server_->Wait(20s);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool installed() const { return server_ != nullptr; }
  bool WaitReady() {
    return server_ && server_->started() &&
           testsupport::WaitFor([&] { return !LoopbackGet(port_, "/-/ready").empty(); }, 60s);
  }
  std::string Err() const { return server_ ? server_->Err() : std::string(); }

  // The instant vector of `query` (a plain selector: no characters to escape
  // in a URL beyond those replaced here).
  nlohmann::json Query(const std::string& query) const {
    std::string q;
    for (char c : query) {
      if (c == '{') {
        q += "%7B";
      } else if (c == '}') {
        q += "%7D";
      } else if (c == '"') {
        q += "%22";
      } else if (c == '=') {
        q += "%3D";
      } else {
        q += c;
      }
    }
    const std::string body = LoopbackGet(port_, "/api/v1/query?query=" + q);
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || j.value("status", "") != "success") return nlohmann::json::array();
    return j["data"]["result"];
  }
  // The value of the one series `query` selects; -1 while there is none.
  double Value(const std::string& query) const {
    const auto r = Query(query);
    if (r.size() != 1) return -1;
    return std::stod(r[0]["value"][1].get<std::string>());
  }

 private:
  std::string dir_;
  uint16_t port_ = 0;
  std::unique_ptr<LiveChild> server_;
};

TEST(Metrics, PrometheusScrapesWhatTheCasterSent) {
  const uint16_t metrics_port = testsupport::FreeLoopbackPort();
  ScrapingPrometheus prom(metrics_port);
  if (!prom.installed()) GTEST_SKIP() << "prometheus is not installed (scripts/install-deps)";

  // The capture in two connections, cut between two frames: nothing is lost
  // at the break, so every count is the file's.
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  const std::vector<uint8_t> raw(bytes.begin(), bytes.end());
  const auto scan = testsupport::ScanFrames(raw);
  ASSERT_GT(scan.good, 100u);
  const size_t cut = scan.good_offsets[scan.good / 2];
  std::map<int, double> by_message;
  for (const auto& f : testsupport::GoodFrames(raw)) ++by_message[testsupport::MsgNumber(f)];
  TestCaster caster(
      {{true, "ICY 200 OK\r\n", testsupport::Pieces(bytes.substr(0, cut), 1000), 1ms},
       {true, "ICY 200 OK\r\n", testsupport::Pieces(bytes.substr(cut), 1000), 1ms, true}});
  LiveChild tool({"-rtcmfile", caster.Url("MNT", "joe:pw-secret"), "-quiet", "-metrics",
                  std::to_string(metrics_port), "-rtcm-start", "2020-01-01"});
  ASSERT_TRUE(tool.WaitErr("reconnected (Ntrip/1.0) at attempt 1", 30s)) << tool.Err();
  ASSERT_TRUE(prom.WaitReady()) << prom.Err();

  const std::string caster_at = "127.0.0.1:" + std::to_string(caster.port());
  const std::string sel = "{mountpoint=\"MNT\",caster=\"" + caster_at + "\"}";
  const double frames = static_cast<double>(scan.good);
  EXPECT_TRUE(testsupport::WaitFor(
      [&] { return prom.Value("rtcmscope_frames_total" + sel) == frames; }, 60s))
      << prom.Value("rtcmscope_frames_total" + sel) << " " << prom.Err();
  EXPECT_EQ(prom.Value("rtcmscope_bytes_total" + sel), static_cast<double>(bytes.size()));
  EXPECT_EQ(prom.Value("rtcmscope_skipped_bytes_total" + sel),
            static_cast<double>(scan.skipped_bytes));
  EXPECT_EQ(prom.Value("rtcmscope_crc_failures_total" + sel), 0);
  EXPECT_EQ(prom.Value("rtcmscope_reconnections_total" + sel), 1);
  EXPECT_EQ(prom.Value("rtcmscope_connected" + sel), 1);
  EXPECT_GE(prom.Value("rtcmscope_seconds_since_last_message" + sel), 0);
  const auto messages = prom.Query("rtcmscope_messages_total" + sel);
  std::map<int, double> scraped;
  for (const auto& s : messages) {
    scraped[std::stoi(s["metric"]["msg"].get<std::string>())] =
        std::stod(s["value"][1].get<std::string>());
    // The stream is named as lines name it: the user, never the password.
    EXPECT_EQ(s["metric"]["stream"], "ntrip://joe@" + caster_at + "/MNT");
    EXPECT_EQ(s["metric"]["job"], "rtcmscope");
  }
  EXPECT_EQ(scraped, by_message);
  // The link's series: every observation message in its system's latency, two
  // quantiles and the satellites of every system.
  double observations = 0;
  for (const auto& [msg, n] : by_message) {
    const bool msm = msg >= 1071 && msg <= 1137 && msg % 10 >= 1 && msg % 10 <= 7;
    if (msm || (msg >= 1001 && msg <= 1004) || (msg >= 1009 && msg <= 1012)) observations += n;
  }
  ASSERT_GT(observations, 0);
  const auto latencyCount = [&] {
    double sum = 0;
    for (const auto& s : prom.Query("rtcmscope_latency_seconds_count" + sel))
      sum += std::stod(s["value"][1].get<std::string>());
    return sum;
  };
  EXPECT_TRUE(testsupport::WaitFor([&] { return latencyCount() == observations; }, 30s))
      << latencyCount() << " of " << observations;
  const auto satellites = prom.Query("rtcmscope_satellites" + sel);
  EXPECT_FALSE(satellites.empty());
  EXPECT_EQ(prom.Query("rtcmscope_latency_seconds" + sel).size(), 2 * satellites.size());
  // The last epoch's GPS satellites, all twelve of the capture (its QZSS MSMs have none).
  EXPECT_EQ(prom.Value("rtcmscope_satellites{mountpoint=\"MNT\",gnss=\"GPS\"}"), 12);
  EXPECT_EQ(LoopbackGet(metrics_port, "/metrics").find("pw-secret"), std::string::npos);
  tool.Interrupt();
  EXPECT_EQ(tool.Wait(20s), 130) << tool.Err();
}

// What the endpoint answers besides the metrics, and an address it cannot take.
TEST(Metrics, EndpointServesOnlyMetricsAndSaysWhenItCannotListen) {
  const uint16_t port = testsupport::FreeLoopbackPort();
  LiveChild tool({"-rtcmfile", "-", "-metrics", "127.0.0.1:" + std::to_string(port)}, true);
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return !LoopbackGet(port, "/metrics").empty() || !tool.running(); }, 20s));
  EXPECT_NE(LoopbackGet(port, "/metrics")
                .find("rtcmscope_connected{stream=\"-\",mountpoint=\"\","
                      "caster=\"\"} 1\n"),
            std::string::npos);
  EXPECT_EQ(LoopbackGet(port, "/"), "");  // 404
  // The port is taken: status 2 before anything is read.
  const auto r = testsupport::RunTool(
      {"-rtcmfile", testsupport::DataPath("javad.rtcm"), "-metrics", std::to_string(port)});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rtcmscope: -metrics: cannot listen on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << r.err;
  tool.CloseStdin();
  EXPECT_EQ(tool.Wait(20s), 0) << tool.Err();
}

}  // namespace

#endif  // !_WIN32
