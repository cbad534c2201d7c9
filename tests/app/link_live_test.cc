// The link of live inputs through the built tool: a real capture whose epochs
// are moved to the present and played two seconds late, one epoch a quarter
// second, by our scripted caster (a message type dropped, then a pause, then
// silence) and by Debian's rtklib str2str as a real caster.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <cstdio>
#include <map>
#include <regex>

#include "gnss/rtcm_time.h"
#include "support/live_child.h"
#include "support/loopback_port.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/test_caster.h"
#include "support/tls_front.h"
#include "util/time.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CasterScript;
using testsupport::CountContaining;
using testsupport::LiveChild;
using testsupport::TestCaster;

constexpr int64_t kLinkLiveWeekMs = 604800000;
constexpr int kLinkLiveDelayMs = 2000;  // how late every epoch is sent
constexpr int kLinkLiveStepMs = 250;    // one second of the capture

uint64_t LinkLiveBits(const std::string& f, size_t bit, int len) {
  uint64_t v = 0;
  for (int i = 0; i < len; ++i, ++bit) {
    v = (v << 1) | ((static_cast<uint8_t>(f[bit / 8]) >> (7 - bit % 8)) & 1u);
  }
  return v;
}

void LinkLiveSetBits(std::string& f, size_t bit, int len, uint64_t v) {
  for (int i = len - 1; i >= 0; --i, ++bit) {
    const auto mask = static_cast<uint8_t>(0x80u >> (bit % 8));
    const bool on = (v >> i) & 1u;
    f[bit / 8] = static_cast<char>(on ? (static_cast<uint8_t>(f[bit / 8]) | mask)
                                      : (static_cast<uint8_t>(f[bit / 8]) & ~mask));
  }
}

bool LinkLiveIsMsm(int msg) { return msg >= 1071 && msg <= 1137 && msg % 10 >= 1 && msg % 10 <= 7; }

// An MSM's epoch field as GPS ms of week, and back (GLONASS Moscow day and
// time of day, GPS - UTC 18 s; BeiDou 14 s behind).
int64_t LinkLiveToGps(int msg, uint64_t field) {
  int64_t t = static_cast<int64_t>(field);
  if (msg / 10 == 108)
    t = static_cast<int64_t>(field >> 27) * 86400000 + (field & 0x7FFFFFF) - 10782000;
  if (msg / 10 == 112) t += 14000;
  return ((t % kLinkLiveWeekMs) + kLinkLiveWeekMs) % kLinkLiveWeekMs;
}

uint64_t LinkLiveFromGps(int msg, int64_t gps) {
  if (msg / 10 == 108) {
    const int64_t t = (gps + 10782000) % kLinkLiveWeekMs;
    return (static_cast<uint64_t>(t / 86400000) << 27) | static_cast<uint64_t>(t % 86400000);
  }
  if (msg / 10 == 112)
    return static_cast<uint64_t>((gps - 14000 + kLinkLiveWeekMs) % kLinkLiveWeekMs);
  return static_cast<uint64_t>(gps);
}

// The capture's frames in epochs (an epoch's MSMs and the messages after
// them), every MSM moved so that epoch k lies at `now` - the delay + k steps.
std::vector<std::vector<std::string>> LinkLiveEpochs(const std::string& bytes, util::Time now) {
  const auto scan = testsupport::ScanFrames(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const int64_t start = LinkLiveToGps(
      1071, static_cast<uint64_t>(std::llround(
                gnss::Time2GpsT(now.AddSeconds(18).AddMillis(-kLinkLiveDelayMs)) * 1000)));
  std::vector<std::vector<std::string>> epochs(1);
  std::optional<int64_t> first, current;
  for (size_t i = 0; i < scan.good_offsets.size(); ++i) {
    std::string f = bytes.substr(scan.good_offsets[i], scan.good_lengths[i]);
    const int msg = static_cast<int>(LinkLiveBits(f, 24, 12));
    if (LinkLiveIsMsm(msg)) {
      const int64_t gps = LinkLiveToGps(msg, LinkLiveBits(f, 48, 30));
      if (!first) first = gps;
      if (current && gps != *current) epochs.emplace_back();
      current = gps;
      const int64_t moved =
          (start + (gps - *first + kLinkLiveWeekMs) % kLinkLiveWeekMs / 1000 * kLinkLiveStepMs) %
          kLinkLiveWeekMs;
      LinkLiveSetBits(f, 48, 30, LinkLiveFromGps(msg, moved));
      auto fixed = testsupport::FixCrc(std::vector<uint8_t>(f.begin(), f.end()));
      f.assign(fixed.begin(), fixed.end());
    }
    epochs.back().push_back(f);
  }
  return epochs;
}

std::string LinkLiveJoin(const std::vector<std::string>& frames, int without = 0) {
  std::string s;
  for (const std::string& f : frames) {
    if (without == 0 || static_cast<int>(LinkLiveBits(f, 24, 12)) != without) s += f;
  }
  return s;
}

// The medians of the summary's latency lines, by system.
std::map<std::string, double> LinkLiveMedians(const std::string& out) {
  std::map<std::string, double> medians;
  bool in = false;
  for (const std::string& line : testsupport::SplitLines(out)) {
    if (line.find("link: latency of observation messages") != std::string::npos) in = true;
    if (line.find("link: outages") != std::string::npos) in = false;
    char sys[8];
    unsigned long long n = 0;
    double median = 0;
    const size_t at = line.find("]   ");
    if (in && at != std::string::npos &&
        std::sscanf(line.c_str() + at + 1, " %7s %llu %lf s", sys, &n, &median) == 3) {
      medians[sys] = median;
    }
  }
  return medians;
}

// What a run that was played the capture says of its link: latency of every
// system at least the delay, the status lines, the outages `outages` times.
void ExpectLinkOfPlayedCapture(const LiveChild& tool, int inputOutages) {
  const std::string err = tool.Err();
  const auto medians = LinkLiveMedians(tool.Out());
  for (const char* sys : {"GPS", "GLO", "GAL", "BDS", "QZS", "IRN"}) {
    ASSERT_TRUE(medians.count(sys)) << sys << "\n" << tool.Out();
    EXPECT_GE(medians.at(sys), kLinkLiveDelayMs / 1000.0 - 0.002) << sys;
    EXPECT_LT(medians.at(sys), 30) << sys;
  }
  EXPECT_EQ(CountContaining(err, "rtcmscope: outage: no data for "), size_t(inputOutages)) << err;
  EXPECT_EQ(CountContaining(err, "rtcmscope: outage over: no data for "), size_t(inputOutages))
      << err;
  size_t endedByTheEnd = 0;
  for (const std::string& line : testsupport::SplitLines(err)) {
    if (line.find("outage over: no data") != std::string::npos &&
        line.find("(the input ended)") != std::string::npos)
      ++endedByTheEnd;
  }
  EXPECT_EQ(endedByTheEnd, 1u) << err;
  // The messages that never stop never are silent, a pause of the whole input included.
  for (const char* msg : {"1077", "1097", "1117", "1127", "1137"}) {
    EXPECT_EQ(CountContaining(err, std::string("message ") + msg + " silent"), 0u) << err;
  }
  const std::regex status(
      "rtcmscope: status: [0-9]+ B/s, [0-9.]+ msg/s, latency ([0-9.]+ s|-), satellites GPS "
      "[0-9]+ GLO [0-9]+ GAL [0-9]+ BDS [0-9]+ QZS [0-9]+ IRN [0-9]+, last message [0-9.]+ s "
      "ago, 0 CRC failures");
  size_t statuses = 0;
  for (const std::string& line : testsupport::SplitLines(err)) {
    if (line.rfind("rtcmscope: status:", 0) != 0) continue;
    ++statuses;
    // Before the first epoch there are no systems to list.
    if (line.find("satellites -") == std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, status)) << line;
    }
  }
  EXPECT_GE(statuses, 4u) << err;
}

TEST(LinkLive, CasterThatDelaysDropsAndStopsGivesStatusOutagesAndLatency) {
  if (!LiveChild::kCanInterrupt) GTEST_SKIP() << "the run's summary needs an interrupt to end it";
  const auto epochs =
      LinkLiveEpochs(testsupport::CaptureText("20221213-010900.rtcm"), util::Time::Now());
  ASSERT_GE(epochs.size(), 28u);
  CasterScript script;
  script.answer = "ICY 200 OK\r\n\r\n";
  script.gap = std::chrono::milliseconds(kLinkLiveStepMs);
  script.hold = true;  // then silent, the connection open
  for (size_t k = 0; k < 28; ++k) {
    if (k == 20) script.pieces.insert(script.pieces.end(), 8, std::string());  // a 2 s pause
    // GLONASS's MSM left out for 2 s: more than 3 of its intervals.
    script.pieces.push_back(LinkLiveJoin(epochs[k], k >= 8 && k < 16 ? 1087 : 0));
  }
  // -summary asks the caster's table first, for what it declares of the mountpoint.
  const CasterScript table{true,
                           "SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                           "STR;MNT;MNT;RTCM 3.3;1005(10),1077(1),1087(1);2;GPS+GLO;NET;DEU;"
                           "48.10;11.50;0;0;sGNSS;none;N;N;0;\r\nENDSOURCETABLE\r\n",
                           {},
                           std::chrono::milliseconds(0),
                           false};
  TestCaster caster({table, script});
  const std::string json = testsupport::Utf8(std::filesystem::temp_directory_path() /
                                             testsupport::UniqueName("rtcmscope-link-json"));
  LiveChild tool({"-rtcmfile", caster.Url("MNT"), "-quiet", "-summary", "-status", "1", "-outage",
                  "1.5", "-json", json});
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return CountContaining(tool.Err(), "rtcmscope: outage: no data for ") >= 2; }, 40s))
      << tool.Err();
  tool.Interrupt();
  EXPECT_EQ(tool.Wait(20s), 130) << tool.Err();

  ExpectLinkOfPlayedCapture(tool, 2);
  // The table's word on the mountpoint beside what came.
  EXPECT_NE(tool.Out().find("seen, not in the caster table:"), std::string::npos) << tool.Out();
  EXPECT_EQ(tool.Out().find("]   caster table: "), std::string::npos) << tool.Out();
  const std::string err = tool.Err();
  EXPECT_EQ(CountContaining(err, "rtcmscope: outage: message 1087 silent (interval 0.250 s)"), 1u)
      << err;
  EXPECT_EQ(CountContaining(err, "rtcmscope: outage over: message 1087 silent"), 1u) << err;
  // The pause: said after a second, over when the bytes came again, about 2 s long.
  const std::regex pause("rtcmscope: outage over: no data for ([0-9.]+) s, [^(]*\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, pause)) << err;
  EXPECT_GE(std::stod(m[1]), 2.0);
  EXPECT_LT(std::stod(m[1]), 10.0);

  const std::string lines = testsupport::Slurp(json);
  std::remove(json.c_str());
  EXPECT_EQ(CountContaining(lines, R"("kind":"outage","offset":)"),
            CountContaining(err, "rtcmscope: outage"));
  EXPECT_EQ(CountContaining(lines, R"("what":"input","state":"start","start":")"), 2u);
  EXPECT_EQ(CountContaining(lines, R"("what":"input","state":"end")"), 2u);
  EXPECT_EQ(CountContaining(lines, R"("what":"message","msg":1087,"interval":0.250,"state":)"), 2u);
  const size_t statuses = CountContaining(lines, R"("kind":"status","offset":)");
  EXPECT_GE(statuses, 4u);
  EXPECT_GE(CountContaining(lines, R"("satellites":{"GPS":)") + 1, statuses);
}

#ifndef _WIN32

// Debian's rtklib str2str as the caster, fed the played capture on its
// standard input; the writing stops, the connection stays.
TEST(LinkLive, PeerCasterRelaysTheLatencyAndItsSilence) {
  const std::string str2str = testsupport::ProgramOnPath("str2str");
  if (str2str.empty()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  const auto epochs =
      LinkLiveEpochs(testsupport::CaptureText("20221213-010900.rtcm"), util::Time::Now());
  uint16_t port = 0;
  const auto started = testsupport::StartListeningPeer(
      str2str,
      [](uint16_t at) {
        return std::vector<std::string>{"-out", "ntripc://:" + std::to_string(at) + "/MNT"};
      },
      port);
  ASSERT_TRUE(started) << "str2str did not come to listen";
  LiveChild& peer = *started;
  const std::string p = std::to_string(port);
  LiveChild tool({"-rtcmfile", "ntrip://127.0.0.1:" + p + "/MNT", "-quiet", "-summary", "-status",
                  "1", "-outage", "1.5"});
  ASSERT_TRUE(tool.WaitErr("connected (", 10s)) << tool.Err();
  const auto begun = std::chrono::steady_clock::now();
  for (size_t k = 0; k < 20; ++k) {
    // Each epoch at its time: never ahead of it, so never before its delay.
    std::this_thread::sleep_until(begun + k * std::chrono::milliseconds(kLinkLiveStepMs));
    ASSERT_TRUE(peer.Write(LinkLiveJoin(epochs[k])));
  }
  ASSERT_TRUE(tool.WaitErr("rtcmscope: outage: no data for ", 20s)) << tool.Err();
  tool.Interrupt();
  EXPECT_EQ(tool.Wait(20s), 130) << tool.Err();
  peer.Interrupt();
  ExpectLinkOfPlayedCapture(tool, 1);
}

#endif  // !_WIN32

}  // namespace
