// The link of a live input: latency arithmetic of every kind of observation
// message (leap seconds, GLONASS and BeiDou time), outages of the input and of
// a message type, time order and the status, on a clock the test moves.
#include "observe/link_judge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "gnss/analyzer.h"
#include "gnss/leap_seconds.h"
#include "gnss/rtcm_time.h"
#include "observe/json_out.h"
#include "observe/latency_histogram.h"
#include "support/capture_logger.h"
#include "support/rtcm_build.h"

namespace observe {
namespace {

using LinkBytes = std::vector<uint8_t>;
using testsupport::BitWriter;
using testsupport::MakeFrame;

constexpr uint32_t kLinkWeekMs = 604800000;
constexpr uint32_t kLinkDayMs = 86400000;

// An MSM4 with `sats` satellites (IDs 1 up) of one signal each.
LinkBytes LinkMsm4(uint16_t msg, uint32_t epoch, int sats = 1, bool multiple = false) {
  BitWriter w;
  w.Put(msg, 12).Put(0, 12).Put(epoch, 30).Put(multiple ? 1 : 0, 1).Put(0, 3).Put(0, 7);
  w.Put(0, 2).Put(0, 2).Put(0, 1).Put(0, 3);
  uint64_t mask = 0;
  for (int i = 0; i < sats; ++i) mask |= uint64_t{1} << (63 - i);
  w.Put(mask, 64).Put(uint64_t{1} << 31, 32).Put((uint64_t{1} << sats) - 1, sats);
  for (int i = 0; i < sats; ++i) w.Put(70, 8);
  for (int i = 0; i < sats; ++i) w.Put(0, 10);
  for (int i = 0; i < sats; ++i) w.Put(0, 15).Put(0, 22).Put(0, 4).Put(0, 1).Put(40, 6);
  return MakeFrame(w.Bytes());
}

// 1001 (GPS, epoch ms of week) or 1009 (GLONASS, ms of the Moscow day), one satellite.
LinkBytes LinkLegacy(uint16_t msg, uint32_t epoch) {
  const bool glo = msg == 1009;
  BitWriter w;
  w.Put(msg, 12).Put(0, 12).Put(epoch, glo ? 27 : 30).Put(0, 1).Put(1, 5).Put(0, 1).Put(0, 3);
  w.Put(3, 6).Put(0, 1);
  if (glo) w.Put(7, 5);
  w.Put(1000, glo ? 25 : 24).Put(0, 20).Put(0, 7);
  return MakeFrame(w.Bytes());
}

LinkBytes Link1013(int leap) {
  BitWriter w;
  w.Put(1013, 12).Put(0, 12).Put(60000, 16).Put(0, 17).Put(0, 5).Put(static_cast<uint64_t>(leap),
                                                                     8);
  return MakeFrame(w.Bytes());
}

LinkBytes LinkJoin(std::initializer_list<LinkBytes> parts) {
  LinkBytes all;
  for (const LinkBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

uint32_t LinkGpsTow(const util::Time& gps) {
  return static_cast<uint32_t>(std::llround(gnss::Time2GpsT(gps) * 1000)) % kLinkWeekMs;
}

// The GLONASS epoch field (day of week and ms of the Moscow day) of a UTC instant.
uint32_t LinkGloEpoch(const util::Time& utc) {
  const util::Time moscow = utc.AddSeconds(3 * 3600);
  const util::CivilTime c = moscow.Civil();
  const uint32_t tod =
      static_cast<uint32_t>((c.hour * 3600 + c.minute * 60 + c.second) * 1000 + c.nsec / 1000000);
  return (static_cast<uint32_t>(c.weekday) << 27) | tod;
}

uint32_t LinkGloTod(const util::Time& utc) { return LinkGloEpoch(utc) & ((1u << 27) - 1); }

// An analyzer as the run sets it up for the link, feeding `judge`.
std::unique_ptr<gnss::GnssRtcmAnalyzer> LinkAnalyzer(const util::Time& ref, LinkJudge& judge) {
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = ref;
  ana->WantReport = [](uint16_t) { return false; };
  ana->DecodeRecordsForEvents = true;
  ana->OnEvent = [&judge](const gnss::AnalysisEvent& e) { judge.OnEvent(e); };
  return ana;
}

TEST(LinkLatency, ArrivalMinusTheEpochInUtcForEverySystemsTime) {
  testsupport::ScopedCapture quiet;
  const util::Time noon = util::Time::FromCivil(2024, 3, 1, 12);  // UTC, GPS - UTC = 18
  const util::Time gps = noon.AddSeconds(18);
  const util::Time old = util::Time::FromCivil(2016, 6, 1, 12);  // GPS - UTC = 17
  const util::Time oldGps = old.AddSeconds(17);
  // Saturday 23:59:50 UTC is already Sunday in GPS time: the next GPS week.
  const util::Time weekEnd = util::Time::FromCivil(2024, 3, 2, 23, 59, 50);
  // 22:00 UTC is 01:00 of the next Moscow day.
  const util::Time late = util::Time::FromCivil(2024, 3, 1, 22);
  struct Case {
    const char* what;
    util::Time utc;  // the epoch's instant, UTC
    LinkBytes bytes;
    const char* system;
    int64_t arrivalMs;  // after `utc`
    double want;        // s
  };
  const Case cases[] = {
      {"GPS MSM", noon, LinkMsm4(1074, LinkGpsTow(gps)), "GPS", 250, 0.250},
      {"GPS MSM before its epoch", noon, LinkMsm4(1074, LinkGpsTow(gps)), "GPS", -200, -0.200},
      {"1013 says 17 s", noon, LinkJoin({Link1013(17), LinkMsm4(1074, LinkGpsTow(gps))}), "GPS",
       250, -0.750},
      {"1013 of 0 is no leap seconds", noon,
       LinkJoin({Link1013(0), LinkMsm4(1074, LinkGpsTow(gps))}), "GPS", 250, 0.250},
      {"GPS MSM of 2016, table's 17 s", old, LinkMsm4(1074, LinkGpsTow(oldGps)), "GPS", 300, 0.3},
      {"GPS across the week's end", weekEnd, LinkMsm4(1074, LinkGpsTow(weekEnd.AddSeconds(18))),
       "GPS", 250, 0.250},
      {"Galileo MSM", noon, LinkMsm4(1094, LinkGpsTow(gps)), "GAL", 330, 0.330},
      {"QZSS MSM", noon, LinkMsm4(1114, LinkGpsTow(gps)), "QZS", 340, 0.340},
      {"SBAS MSM", noon, LinkMsm4(1104, LinkGpsTow(gps)), "SBAS", 350, 0.350},
      {"NavIC MSM", noon, LinkMsm4(1134, LinkGpsTow(gps)), "IRN", 360, 0.360},
      {"GLONASS MSM", noon, LinkMsm4(1084, LinkGloEpoch(noon)), "GLO", 400, 0.400},
      {"GLONASS MSM of 2016", old, LinkMsm4(1084, LinkGloEpoch(old)), "GLO", 400, 0.400},
      {"GLONASS MSM on the next Moscow day", late, LinkMsm4(1084, LinkGloEpoch(late)), "GLO", 410,
       0.410},
      {"BeiDou MSM (BDT = GPS - 14 s)", noon,
       LinkMsm4(1124, (LinkGpsTow(gps) + kLinkWeekMs - 14000) % kLinkWeekMs), "BDS", 500, 0.500},
      {"BeiDou MSM of 2016", old,
       LinkMsm4(1124, (LinkGpsTow(oldGps) + kLinkWeekMs - 14000) % kLinkWeekMs), "BDS", 510, 0.510},
      {"legacy 1001", noon, LinkLegacy(1001, LinkGpsTow(gps)), "GPS", 700, 0.700},
      {"legacy 1009", noon, LinkLegacy(1009, LinkGloTod(noon)), "GLO", 800, 0.800},
      {"legacy 1009 of 2016", old, LinkLegacy(1009, LinkGloTod(old)), "GLO", 810, 0.810},
  };
  for (const Case& c : cases) {
    LinkJudge::Settings s;
    const util::Time arrival = c.utc.AddMillis(c.arrivalMs);
    s.clock = [arrival] { return arrival; };
    LinkJudge judge(s, {});
    auto ana = LinkAnalyzer(c.utc, judge);
    judge.Arrival(c.bytes.size());
    ana->InputBuf(c.bytes);
    const auto systems = judge.Systems();
    ASSERT_EQ(systems.size(), 1u) << c.what;
    EXPECT_STREQ(systems[0].name, c.system) << c.what;
    EXPECT_DOUBLE_EQ(systems[0].median, c.want) << c.what;
    EXPECT_EQ(systems[0].satellites, 1) << c.what;
  }
}

TEST(LinkLatency, LeapSecondsAndBucketsOfTheHistogram) {
  struct Leap {
    util::Time gps;
    int want;
  };
  const Leap leaps[] = {
      {util::Time::FromCivil(1980, 6, 1), 0},
      {util::Time::FromCivil(1981, 7, 1, 0, 0, 1), 1},
      {util::Time::FromCivil(2016, 12, 31, 23, 59, 59), 17},
      {util::Time::FromCivil(2017, 1, 1, 0, 0, 17), 17},  // the inserted second itself
      {util::Time::FromCivil(2017, 1, 1, 0, 0, 18), 18},
      {util::Time::FromCivil(2030, 1, 1), 18},
  };
  for (const Leap& l : leaps) {
    EXPECT_EQ(gnss::GpsMinusUtc(l.gps), l.want) << util::DateTimeString2(l.gps);
  }
  LatencyHistogram h;
  for (int64_t ms = -500; ms < 1500; ++ms) h.Add(ms);  // 2000 values
  EXPECT_EQ(h.Quantile(0.5), 499);                     // exact below 1.024 s
  EXPECT_NEAR(static_cast<double>(h.Quantile(0.95)), 1399, 1399 * 0.004);
  EXPECT_EQ(h.Quantile(0), -500);
  EXPECT_EQ(h.Quantile(1), 1499);
  EXPECT_EQ(h.Min(), -500);
  EXPECT_EQ(h.Max(), 1499);
  LatencyHistogram far;
  far.Add(-3600000);
  far.Add(86400000);
  far.Add(86400001);
  EXPECT_EQ(far.Quantile(0.1), -3600000);  // clamped to the extremes
  EXPECT_NEAR(static_cast<double>(far.Quantile(0.5)), 86400000, 86400000 * 0.004);
}

// A stream of GPS and GLONASS MSM4 once a second on a clock the test moves.
struct LinkRig {
  util::Time clock = util::Time::FromCivil(2024, 3, 1, 12);
  const util::Time start = clock;
  std::vector<OutageNote> outages;
  std::vector<StatusNote> statuses;
  std::unique_ptr<LinkJudge> judge;
  std::unique_ptr<gnss::GnssRtcmAnalyzer> ana;

  explicit LinkRig(bool live = true) {
    LinkJudge::Settings s;
    s.live = live;
    s.outageSeconds = 10;
    s.statusSeconds = 5;
    s.clock = [this] { return clock; };
    judge = std::make_unique<LinkJudge>(
        s, LinkJudge::Sinks{[this](const OutageNote& n) { outages.push_back(n); },
                            [this](const StatusNote& n) { statuses.push_back(n); }});
    ana = LinkAnalyzer(start, *judge);
  }
  // Second `t` of the run, ticking every quarter second up to it; the epoch of
  // second `epoch` (default t) arrives then, if any system is sent.
  void At(double t, bool gps, bool glo, std::optional<int> epoch = std::nullopt) {
    for (;;) {
      const double next = std::floor(clock.SecondsSince(start) * 4 + 1e-9) / 4 + 0.25;
      if (next > t + 1e-9) break;
      clock = start.AddMillis(std::llround(next * 1000));
      judge->Tick();
    }
    clock = start.AddMillis(std::llround(t * 1000));
    if (!gps && !glo) return;
    const util::Time e = start.AddSeconds(epoch.value_or(static_cast<int>(t)));
    LinkBytes bytes;
    if (gps) bytes = LinkMsm4(1074, LinkGpsTow(e.AddSeconds(18)), 8, glo);
    if (glo) bytes = LinkJoin({bytes, LinkMsm4(1084, LinkGloEpoch(e), 6)});
    judge->Arrival(bytes.size());
    ana->InputBuf(bytes);
    judge->Tick();
  }
};

TEST(LinkOutages, InputAndMessageSilencesStartAndEndOnce) {
  testsupport::ScopedCapture quiet;
  LinkRig rig;
  for (int t = 0; t <= 5; ++t) rig.At(t + 0.25, true, true);
  // The page's latency: each system's median since it was last taken.
  const auto taken = rig.judge->TakeLatency();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_STREQ(taken[0].first, "GPS");
  EXPECT_DOUBLE_EQ(taken[0].second, 0.25);
  EXPECT_STREQ(taken[1].first, "GLO");
  EXPECT_TRUE(rig.judge->TakeLatency().empty()) << "nothing came since";
  for (int t = 6; t <= 10; ++t) rig.At(t + 0.25, true, false);  // GLONASS silent from 5.25
  ASSERT_EQ(rig.judge->TakeLatency().size(), 1u);
  rig.At(11.25, true, true);
  // No byte from 11.25 on: said at the tick 10 s later, while nothing comes.
  rig.At(21.0, false, false);
  EXPECT_EQ(rig.outages.size(), 2u);
  rig.At(21.25, false, false);
  ASSERT_EQ(rig.outages.size(), 3u);
  rig.At(25.25, true, true);
  rig.At(26.25, true, false, 24);  // an older epoch: out of time order
  for (int t = 27; t <= 30; ++t) rig.At(t + 0.25, true, false);
  rig.judge->Finish();

  struct Want {
    uint16_t msg;
    bool ended;
    double seconds;
    bool inputEnded;
  };
  const Want want[] = {
      {1084, false, 4.0, false},  // declared at 9.25: silent since 5.25, more than 3 intervals
      {1084, true, 6.0, false},   // back at 11.25
      {0, false, 10.0, false},    // at the tick of 21.25
      {0, true, 14.0, false},     // bytes at 25.25
      {1084, false, 4.0, false},  // silent again since 25.25; none at 25.25 itself
      {1084, true, 5.0, true},    // closed by the end of the input at 30.25
  };
  ASSERT_EQ(rig.outages.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const OutageNote& n = rig.outages[i];
    EXPECT_EQ(n.msg, want[i].msg) << i;
    EXPECT_EQ(n.Ended(), want[i].ended) << i;
    EXPECT_NEAR(n.seconds, want[i].seconds, 0.01) << i << ": " << OutageLine(n);
    EXPECT_EQ(n.inputEnded, want[i].inputEnded) << i;
  }
  EXPECT_EQ(OutageLine(rig.outages[2]),
            "rtcmscope: outage: no data for 10.0 s, since 2024-03-01 12:00:11 UTC");
  EXPECT_EQ(OutageLine(rig.outages[1]),
            "rtcmscope: outage over: message 1084 silent (interval 1.000 s) for 6.000 s, "
            "2024-03-01 12:00:05 UTC to 2024-03-01 12:00:11 UTC");

  // The outages as kept for the page: the third still open when the input ended.
  const auto& kept = rig.judge->Outages();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1].msg, 0);
  EXPECT_NEAR(kept[1].end.SecondsSince(kept[1].start), 14.0, 0.01);
  EXPECT_EQ(kept[2].msg, 1084);
  EXPECT_FALSE(kept[2].open);

  const auto systems = rig.judge->Systems();
  ASSERT_EQ(systems.size(), 2u);
  EXPECT_STREQ(systems[0].name, "GPS");
  EXPECT_EQ(systems[0].messages, 18u);
  EXPECT_DOUBLE_EQ(systems[0].median, 0.25);
  EXPECT_DOUBLE_EQ(systems[0].max, 2.25);  // the older epoch
  EXPECT_EQ(systems[0].outOfOrder, 1u);
  EXPECT_EQ(systems[0].satellites, 8);
  EXPECT_EQ(systems[1].satellites, 6);
  std::vector<Figure> figures;
  rig.judge->Figures(figures);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].name, "latency95");
  EXPECT_DOUBLE_EQ(figures[0].value, 2.25);  // 1 of 18 is more than 5 %
  EXPECT_EQ(figures[1].name, "outages");
  EXPECT_EQ(figures[1].value, 3);
  const auto lines = rig.judge->Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "  GPS         18      0.250 s      2.250 s      2.250 s             1");
  EXPECT_EQ(lines[4], "link: outages: 3");
  JsonOut out;
  rig.judge->Json(out);
  EXPECT_NE(std::string(out.View())
                .find("\"out_of_order\":1,\"outage_count\":3,\"outages\":[{"
                      "\"what\":\"message\",\"msg\":1084,\"start\":\"2024-03-"
                      "01T12:00:05.250Z\",\"end\":\"2024-03-01T12:00:11.250Z\","
                      "\"seconds\":6.000}"),
            std::string::npos)
      << out.View();
}

TEST(LinkOutages, StatusEveryPeriodAndNothingOfTheLinkForAFile) {
  testsupport::ScopedCapture quiet;
  LinkRig rig;
  for (int t = 0; t <= 12; ++t) rig.At(t + 0.25, true, t < 3);
  ASSERT_EQ(rig.statuses.size(), 2u);  // at 5 and 10
  const StatusNote& first = rig.statuses[0];
  EXPECT_DOUBLE_EQ(first.seconds, 5);
  EXPECT_DOUBLE_EQ(first.messagesPerSecond, (5 + 3) / 5.0);
  ASSERT_TRUE(first.latencyMedian.has_value());
  EXPECT_DOUBLE_EQ(*first.latencyMedian, 0.25);
  ASSERT_EQ(first.satellites.size(), 2u);
  EXPECT_STREQ(first.satellites[1].first, "GLO");
  EXPECT_EQ(first.satellites[1].second, 6);
  // GPS alone, 95 bytes a second.
  EXPECT_EQ(StatusLine(rig.statuses[1]),
            "rtcmscope: status: 95 B/s, 1.0 msg/s, latency 0.250 s, satellites GPS 8 GLO 6, last "
            "message 0.750 s ago, 0 CRC failures");
  JsonOut out;
  StatusJson(first, out);
  EXPECT_NE(std::string(out.View()).find(",\"satellites\":{\"GPS\":8,\"GLO\":6},"),
            std::string::npos)
      << out.View();

  LinkRig file(false);  // a regular file: status only
  for (int t = 0; t <= 12; ++t) file.At(t + 0.25, true, t < 3);
  file.judge->Finish();
  EXPECT_TRUE(file.outages.empty());
  EXPECT_EQ(file.statuses.size(), 2u);
  EXPECT_FALSE(file.statuses[0].latencyMedian.has_value());
  EXPECT_TRUE(file.judge->Lines().empty());
  std::vector<Figure> figures;
  file.judge->Figures(figures);
  EXPECT_TRUE(figures.empty());
}

}  // namespace
}  // namespace observe
