// Satellite azimuths and elevations from the captures' own broadcast
// ephemerides and station position against those RTKLIB's rnx2rtkp printed
// for the same satellites and epochs (tests/data/peer/README.md), GLONASS's
// integrated orbits and BeiDou's GEOs among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gnss/station.h"
#include "orbit/ephemeris_store.h"
#include "orbit/gps_time.h"
#include "orbit/topocentric.h"
#include "rtcm/message.h"
#include "support/rtcm_scan.h"

namespace {

struct PeerLook {
  double t;  // GPS seconds
  orbit::SatId sat;
  double az, el;
};

// RTKLIB dates the epochs after STR17's and STR24's week rollover 15 weeks
// late; their times of week are right, so each is placed in the week nearest
// the first epoch.
std::vector<PeerLook> ReadPeerLooks(const std::string& path) {
  std::ifstream in(path);
  std::vector<PeerLook> out;
  std::string line;
  while (std::getline(in, line)) {
    int week = 0, prn = 0;
    double tow = 0, az = 0, el = 0;
    char sys = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%c%d,%lf,%lf", &week, &tow, &sys, &prn, &az, &el) != 6)
      continue;
    const double first = out.empty() ? week * orbit::kWeekS + tow : out.front().t;
    out.push_back(
        {orbit::Nearest(tow, orbit::kWeekS, 0, first), {sys, static_cast<uint8_t>(prn)}, az, el});
  }
  return out;
}

// Every ephemeris of the capture (dated by the peer's first epoch) and its
// first station position.
struct CaptureSky {
  orbit::EphemerisStore store;
  orbit::Vec3 station;
  bool hasStation = false;
};

void LoadCaptureSky(const std::string& name, double dataGps, CaptureSky& sky) {
  const std::vector<uint8_t> bytes = testsupport::ReadAll(testsupport::DataPath(name));
  rtcm::Decoded d;
  for (std::span<const uint8_t> f : testsupport::GoodFrames(bytes)) {
    const int msg = testsupport::MsgNumber(f);
    if ((msg == 1005 || msg == 1006) && !sky.hasStation) {
      gnss::GnssStation st;
      ASSERT_GT(gnss::DecodeRtcm1005V1(st, f, 24), 0);
      sky.station = {st.X, st.Y, st.Z};
      sky.hasStation = true;
    }
    rtcm::Decode(f.subspan(3, f.size() - 6), d);
    if (auto e = orbit::EphemerisOf(d.record, dataGps)) sky.store.Add(*e);
  }
}

TEST(OrbitPeer, AzimuthsAndElevationsEqualRtklibsToItsDecimal) {
  // rnx2rtkp prints one decimal. Its look is from its single-point solution
  // (metres from the station's 1005/1006 position: under 0.0001° at a
  // satellite's range) to the satellite at the signal's transmission (about
  // 0.07 s earlier: 300 m of a 20 000 km orbit, under 0.001°), so ours,
  // rounded, may differ by half its last digit and that little more.
  constexpr double kTolerance = 0.05 + 0.005;
  struct Case {
    const char* capture;
    size_t minCompared;
    const char* systems;  // each must be among the compared
  };
  for (const Case& c :
       {Case{"20221213-010900.rtcm", 270, "GRJCI"}, Case{"week-rollover-STR17.rtcm3", 280, "GRJ"},
        Case{"week-rollover-STR24.rtcm3", 600, "GRJC"},
        Case{"20190120_1956_rover.023", 110, "GREC"}}) {
    SCOPED_TRACE(c.capture);
    const auto peer =
        ReadPeerLooks(testsupport::DataPath(std::string("peer/") + c.capture + ".rtklib-azel.txt"));
    ASSERT_FALSE(peer.empty());
    CaptureSky sky;
    LoadCaptureSky(c.capture, peer.front().t, sky);
    ASSERT_TRUE(sky.hasStation);
    const orbit::Topocentric topo(sky.station);
    size_t compared = 0;
    std::map<char, size_t> bySystem;
    double worstEl = 0, worstAz = 0;
    for (const PeerLook& p : peer) {
      const auto pos = sky.store.PositionOf(p.sat, p.t);
      if (!pos) {
        ADD_FAILURE() << "no ephemeris for " << p.sat.sys << int{p.sat.prn} << " at " << p.t;
        continue;
      }
      const orbit::AzEl look = topo.Look(pos->ecef);
      double daz = std::fabs(look.az - p.az);
      daz = std::min(daz, 360 - daz);
      EXPECT_LE(std::fabs(look.el - p.el), kTolerance) << p.sat.sys << int{p.sat.prn} << " " << p.t;
      // Near the zenith the azimuth turns fast; RTKLIB's own is as uncertain.
      if (p.el < 85) {
        EXPECT_LE(daz, kTolerance) << p.sat.sys << int{p.sat.prn} << " " << p.t;
      }
      worstEl = std::max(worstEl, std::fabs(look.el - p.el));
      if (p.el < 85) worstAz = std::max(worstAz, daz);
      ++compared;
      ++bySystem[p.sat.sys];
    }
    EXPECT_GE(compared, c.minCompared);
    for (const char* s = c.systems; *s; ++s) EXPECT_GT(bySystem[*s], 0u) << *s;
    RecordProperty(std::string(c.capture) + "_worst", std::to_string(std::max(worstEl, worstAz)));
  }
}

// The store goes on from a GLONASS satellite's last state, epoch by epoch; that
// must land where one integration from tb does, also across a change of
// direction and of ephemeris.
TEST(OrbitPeer, GlonassGoingOnFromTheLastStateEqualsIntegratingFromTb) {
  CaptureSky sky;
  const double start = 2240 * orbit::kWeekS + 176962;  // the sample's first epoch
  LoadCaptureSky("20221213-010900.rtcm", start, sky);
  const orbit::SatId r02{'R', 2};
  ASSERT_NE(sky.store.Select(r02, start), nullptr);
  for (double t : {start, start + 1, start + 2, start + 300, start - 200, start + 1500}) {
    SCOPED_TRACE(t - start);
    const auto stepped = sky.store.PositionOf(r02, t);
    const orbit::Ephemeris* e = sky.store.Select(r02, t);
    ASSERT_TRUE(stepped && e);
    const auto& g = std::get<orbit::GloEphemeris>(e->orbit);
    const orbit::GloState direct = orbit::GloIntegrate(g, orbit::GloStart(g), t);
    EXPECT_NEAR(stepped->ecef.x, direct.pos.x, 0.01);
    EXPECT_NEAR(stepped->ecef.y, direct.pos.y, 0.01);
    EXPECT_NEAR(stepped->ecef.z, direct.pos.z, 0.01);
  }
}

}  // namespace
