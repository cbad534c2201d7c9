// Our station-message records against gpsd's gpsdecode on every real capture
// (fixtures made with the commands in tests/data/README.md): every 1005, 1006,
// 1007, 1008 and 1033 in stream order, field by field, apart from gpsd's one
// known truncation (a 1033 firmware text longer than the receiver type is cut to
// that length) and the receiver serial number, which gpsd does not decode.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "gis/geodetic.h"
#include "gnss/rtcm_testing.h"
#include "gnss/station.h"
#include "support/test_paths.h"
#include "util/sprintf.h"

namespace gnss {
namespace {

// A text as the normalising script quotes it.
std::string Q(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

struct PeerCounts {
  int lines = 0;
  int firmwareCut = 0;
};

// Compares one message with the peer's line; returns false when it is not a
// station message.
bool Compare(std::span<const uint8_t> frame, const std::string& peer, PeerCounts& n,
             const std::string& where) {
  const int id = testing::MsgNumber(frame);
  if (id == 1005 || id == 1006) {
    GnssStation st;
    EXPECT_GE(id == 1006 ? DecodeRtcm1006(st, frame, 24) : DecodeRtcm1005V1(st, frame, 24), 0)
        << where;
    const std::string head =
        util::Sprintf("%d STA=%d X=%.4f Y=%.4f Z=%.4f LAT=", id, st.StaID, st.X, st.Y, st.Z);
    EXPECT_EQ(peer.substr(0, head.size()), head) << where;
    double lat = 0, lon = 0, h = 0, anth = -1;
    const int got = std::sscanf(peer.c_str() + peer.find(" LAT="),
                                " LAT=%lf LON=%lf H=%lf ANTH=%lf", &lat, &lon, &h, &anth);
    EXPECT_EQ(got, id == 1006 ? 4 : 3) << where;
    const gis::GeoPos g = gis::Ecef2Pos(st.X, st.Y, st.Z);
    EXPECT_NEAR(gis::R2D(g.lat), lat, 2e-9) << where;
    EXPECT_NEAR(gis::R2D(g.lon), lon, 2e-9) << where;
    EXPECT_NEAR(g.h, h, 2e-4) << where;
    if (id == 1006) {
      EXPECT_EQ(util::Sprintf("%.4f", st.AntennaHeight), util::Sprintf("%.4f", anth));
    }
  } else if (id == 1007 || id == 1008 || id == 1033) {
    Gnss1033Rec r;
    const int pos = id == 1007   ? DecodeRtcm1007(r, frame, 24)
                    : id == 1008 ? DecodeRtcm1008(r, frame, 24)
                                 : DecodeRtcm1033(r, frame, 24);
    EXPECT_GE(pos, 0) << where;
    std::string want = util::Sprintf("%d STA=%d ANT=%s SETUP=%d", id, r.StaID,
                                     Q(r.AntennaDescriptor), r.AntennaSetupID);
    if (id != 1007) want += " ANTSN=" + Q(r.AntennaSerialNumber);
    if (id == 1033) {
      std::string fw = r.ReceiverFirmware;
      if (fw.size() > r.ReceiverType.size()) {
        fw.resize(r.ReceiverType.size());
        ++n.firmwareCut;
      }
      want += " RCV=" + Q(r.ReceiverType) + " FW=" + Q(fw);
    }
    EXPECT_EQ(peer, want) << where;
  } else {
    return false;
  }
  ++n.lines;
  return true;
}

TEST(StationPeer, FieldsEqualGpsdecode) {
  int files = 0, lines = 0, cut = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(RTCMSCOPE_TEST_DATA_DIR) + "/peer")) {
    const std::string name = e.path().filename().string();
    const std::string suffix = ".gpsd-station.txt";
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
      continue;
    const std::string capture = name.substr(0, name.size() - suffix.size());
    const auto data = testing::ReadAll(std::string(RTCMSCOPE_TEST_DATA_DIR) + "/" + capture);
    std::ifstream in(e.path());
    std::string peer;
    PeerCounts n;
    size_t k = 0;
    for (const auto frame : testing::GoodFrames(data)) {
      const int id = testing::MsgNumber(frame);
      if (id != 1005 && id != 1006 && id != 1007 && id != 1008 && id != 1033) continue;
      ASSERT_TRUE(std::getline(in, peer)) << capture << ": the peer has fewer station messages";
      Compare(frame, peer, n, capture + " station message " + std::to_string(k++));
    }
    EXPECT_FALSE(std::getline(in, peer)) << capture << ": the peer has more: " << peer;
    ++files;
    lines += n.lines;
    cut += n.firmwareCut;
  }
  std::printf("%d captures, %d station messages, %d firmware texts cut by the peer\n", files, lines,
              cut);
  EXPECT_GE(files, 15);
  EXPECT_GE(lines, 2600);
}

}  // namespace
}  // namespace gnss
