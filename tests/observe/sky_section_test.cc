// The sky section over real captures: its completeness against counts made
// from RTKLIB's elevations and observations (tests/data/peer/README.md), what
// it says without ephemerides or a station position, its tracks, and the JSON
// lines' azimuths and elevations against RTKLIB's.
#include "observe/sky_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gnss/analyzer.h"
#include "observe/json_out.h"
#include "support/capture_logger.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"

namespace observe {
namespace {

using Bytes = std::vector<uint8_t>;
const util::Time kSkySampleStart = util::Time::FromCivil(2022, 12, 13, 1, 9);
constexpr const char* kSkySample = "20221213-010900.rtcm";

std::unique_ptr<SkySection> SkyOf(const Bytes& data, util::Time ref, double mask = 10) {
  testsupport::ScopedCapture quiet;
  auto sky = std::make_unique<SkySection>(mask);
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = ref;
  ana->WantReport = [](uint16_t) { return false; };
  ana->DecodeForEvents = true;
  ana->OnEvent = [&](const gnss::AnalysisEvent& e) { sky->OnEvent(e); };
  ana->InputBuf(data);
  ana->EndOfInput();
  return sky;
}

// The sample with its ephemerides and station messages moved to the front,
// so that, as for RTKLIB reading whole files, every epoch has all of them.
Bytes EphemeridesFirst(const Bytes& data) {
  Bytes first, rest;
  for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
    const int msg = testsupport::MsgNumber(f);
    const bool early = msg == 1005 || msg == 1006 || msg == 1019 || msg == 1020 ||
                       (msg >= 1041 && msg <= 1046 && msg != 1043);
    (early ? first : rest).insert((early ? first : rest).end(), f.begin(), f.end());
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST(SkySection, CompletenessEqualsCountsFromRtklibsElevationsAndObservations) {
  const Bytes data = EphemeridesFirst(testsupport::ReadAll(testsupport::DataPath(kSkySample)));
  const auto sky = SkyOf(data, kSkySampleStart);
  ASSERT_EQ(sky->Missing(), "");
  const auto table = sky->CompletenessTable();
  std::ifstream peer(testsupport::DataPath("peer/20221213-010900.rtcm.rtklib-completeness.txt"));
  char sys = 0;
  char code[8] = {};
  unsigned long long present = 0, expected = 0;
  std::string line;
  size_t rows = 0;
  while (std::getline(peer, line)) {
    ASSERT_EQ(std::sscanf(line.c_str(), "%c %7s %llu %llu", &sys, code, &present, &expected), 4);
    SCOPED_TRACE(line);
    ASSERT_TRUE(table.contains(sys) && table.at(sys).contains(code));
    const SkySection::Completeness& c = table.at(sys).at(code);
    EXPECT_EQ(c.present, present);
    EXPECT_EQ(c.expected, expected);
    ++rows;
  }
  EXPECT_EQ(rows, 14u);  // G R J C I: RTKLIB positions no Galileo of the sample
  // The figures for -check: the whole and each system, as the table gives them.
  std::vector<Figure> figures;
  sky->Figures(figures);
  std::map<std::string, double> byName;
  for (const Figure& f : figures) byName[f.name] = f.value;
  EXPECT_DOUBLE_EQ(byName.at("completeness"), table.at(0).at("").Percent());
  EXPECT_DOUBLE_EQ(byName.at("completeness G"), 100.0 * 1711 / 2160);
  EXPECT_EQ(byName.size(), 7u);
  EXPECT_TRUE(sky->NeverTracked().empty());
  // The same in the closing JSON object.
  JsonOut out;
  out.Room(16);
  out.Char('{');
  out.Raw("\"v\":1");
  sky->Json(out);
  out.Room(1);
  out.Char('}');
  const auto j = nlohmann::json::parse(out.View()).at("sky");
  EXPECT_EQ(j.at("epochs"), 60);
  EXPECT_EQ(j.at("completeness").at("G").at("5Q").at("present"), 236);
  EXPECT_EQ(j.at("completeness").at("G").at("5Q").at("expected"), 540);
  EXPECT_EQ(j.at("never_tracked").size(), 0u);
  EXPECT_EQ(j.at("cnr_by_elevation").at("R").at("1C").size(), 9u);
}

TEST(SkySection, WithoutEphemeridesOrStationSaysWhichOnceAndGivesNoFigures) {
  struct Case {
    const char* capture;
    util::Time ref;
    const char* line;
  };
  for (const Case& c :
       {Case{"trimble.rtcm", util::Time::FromCivil(2020, 1, 1),
             "sky: no broadcast ephemerides in the stream: no elevations, no completeness"},
        Case{"GMSD7_20121014.rtcm3", util::Time::FromCivil(2012, 10, 14),
             "sky: no station position (1005, 1006, 1032) in the stream: no elevations, no "
             "completeness"}}) {
    SCOPED_TRACE(c.capture);
    const auto sky = SkyOf(testsupport::ReadAll(testsupport::DataPath(c.capture)), c.ref);
    EXPECT_EQ(sky->Lines(), std::vector<std::string>{c.line});
    std::vector<Figure> figures;
    sky->Figures(figures);
    EXPECT_TRUE(figures.empty());
    EXPECT_TRUE(sky->Tracks().empty());
  }
}

TEST(SkySection, TracksKeepOnePointAMinuteFromTheFirstEpochWithAnEphemeris) {
  // The sample spans 01:09:22 to 01:10:21: two minutes.
  const auto sky =
      SkyOf(testsupport::ReadAll(testsupport::DataPath(kSkySample)), kSkySampleStart, 0);
  ASSERT_FALSE(sky->Tracks().empty());
  for (const auto& [sat, t] : sky->Tracks()) {
    const auto& track = t.points;
    EXPECT_EQ(t.step, 1);
    ASSERT_FALSE(track.empty());
    ASSERT_LE(track.size(), 2u) << sat.sys << int{sat.prn};
    EXPECT_LT(track[0].Minute(), util::Time::FromCivil(2022, 12, 13, 1, 11));
    if (track.size() == 2) {
      EXPECT_EQ(track[1].Minute(), util::Time::FromCivil(2022, 12, 13, 1, 10));
    }
    for (const auto& p : track) EXPECT_TRUE(p.Az() >= 0 && p.Az() < 360 && std::fabs(p.El()) <= 90);
  }
  // Every satellite of an ephemeris the sample sends, Galileo's included (56),
  // but I04, whose reference time is two days from the data.
  EXPECT_EQ(sky->Tracks().size(), 55u);
  EXPECT_FALSE(sky->Tracks().contains(orbit::SatId{'I', 4}));
}

// STR17's 19 minutes fed forty times: more minutes than a track holds, so each
// thins to every second point and goes on at two minutes a point.
TEST(SkySection, AFullTrackThinsAndStillSpansTheInput) {
  testsupport::ScopedCapture quiet;
  const Bytes data = testsupport::ReadAll(testsupport::DataPath("week-rollover-STR17.rtcm3"));
  SkySection sky;
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = util::Time::FromCivil(2018, 7, 14, 23, 50);
  ana->WantReport = [](uint16_t) { return false; };
  ana->DecodeForEvents = true;
  ana->OnEvent = [&](const gnss::AnalysisEvent& e) { sky.OnEvent(e); };
  for (int i = 0; i < 40; ++i) ana->InputBuf(data);
  ana->EndOfInput();
  const auto& g14 = sky.Tracks().at(orbit::SatId{'G', 14});
  EXPECT_EQ(g14.step, 2);
  EXPECT_GT(g14.points.size(), SkySection::kTrackPoints / 2);
  EXPECT_LE(g14.points.size(), SkySection::kTrackPoints);
  // The first point (of the first epoch with an ephemeris) stays; the last is
  // of the last pass's minutes.
  EXPECT_LE(g14.points.front().Minute(), util::Time::FromCivil(2018, 7, 14, 23, 52));
  EXPECT_GE(g14.points.back().Minute(), util::Time::FromCivil(2018, 7, 15, 0, 5));
}

// The JSON lines of the sample: azimuth and elevation appear on an MSM's
// satellite only once its ephemeris and the station position came, and then
// equal RTKLIB's (one decimal) as the orbit test allows.
TEST(SkySection, JsonSatellitesCarryAzimuthAndElevationAsRtklibGivesThem) {
  const std::string dir = testsupport::MakeTempDir("rtcmscope-sky");
  const std::string path = dir + "/out.jsonl";
  const auto run =
      testsupport::RunTool({"-rtcmfile", testsupport::DataPath(kSkySample), "-rtcm-start",
                            "2022-12-13 01:09:00", "-quiet", "-json", path});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::pair<long, std::string>, std::pair<double, double>> peer;  // (tow s, sat)
  {
    std::ifstream in(testsupport::DataPath("peer/20221213-010900.rtcm.rtklib-azel.txt"));
    std::string line;
    int week = 0;
    double tow = 0, az = 0, el = 0;
    char sat[8] = {};
    while (std::getline(in, line)) {
      if (std::sscanf(line.c_str(), "%d,%lf,%7[^,],%lf,%lf", &week, &tow, sat, &az, &el) == 5)
        peer[{std::lround(tow), sat}] = {az, el};
    }
  }
  bool stationSeen = false;
  std::map<char, int> firstEphemeris;  // line of a system's first ephemeris
  size_t withLook = 0, compared = 0;
  std::ifstream in(path);
  std::string text;
  for (int n = 0; std::getline(in, text); ++n) {
    const auto j = nlohmann::json::parse(text);
    if (j.value("kind", "") != "frame") continue;
    const int msg = j.at("msg");
    if (msg == 1005) stationSeen = true;
    if (!j.contains("sats") || !j.contains("tow") || j.at("tow").is_null()) continue;
    const long tow = std::lround(j.at("tow").get<double>() / 1000);
    for (const auto& s : j.at("sats")) {
      if (!s.contains("el")) continue;
      ++withLook;
      EXPECT_TRUE(stationSeen) << text.substr(0, 120);
      const std::string sat = s.at("sat");
      auto p = peer.find({tow, sat});
      if (p == peer.end()) continue;
      double daz = std::fabs(s.at("az").get<double>() - p->second.first);
      daz = std::min(daz, 360 - daz);
      EXPECT_LE(daz, 0.056) << sat << " " << tow;
      EXPECT_LE(std::fabs(s.at("el").get<double>() - p->second.second), 0.056) << sat << " " << tow;
      ++compared;
    }
  }
  in.close();
  std::filesystem::remove_all(dir);
  EXPECT_GT(withLook, 2000u);
  EXPECT_GT(compared, 200u);
}

}  // namespace
}  // namespace observe
