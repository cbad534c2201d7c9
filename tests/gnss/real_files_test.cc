// Every real capture decodes without a fault line, and every MSM body has
// the length its masks declare (plus, from some receivers, zero padding).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "gis/geodetic.h"
#include "gnss/consts.h"
#include "gnss/msm4.h"
#include "gnss/msm7.h"
#include "gnss/rtcm_testing.h"
#include "gnss/station.h"
#include "support/test_paths.h"

namespace gnss {
namespace {

namespace fs = std::filesystem;
using testing::ScopedCapture;

bool IsMsm4(int n) { return n >= 1074 && n <= 1124 && n % 10 == 4; }
bool IsMsm7(int n) { return n >= 1077 && n <= 1127 && n % 10 == 7; }

std::vector<fs::path> RealFiles() {
  std::vector<fs::path> files;
  // The shared capture set sits beside the repository; the copies in tests/data
  // are always there.
  for (const fs::path& dir :
       {fs::path(RTCMSCOPE_TEST_DATA_DIR),
        fs::path(RTCMSCOPE_TEST_DATA_DIR) / ".." / ".." / ".." / "shared" / "data" / "rtcm"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext == ".md" || ext == ".txt") continue;
      files.push_back(e.path());
    }
  }
  return files;
}

struct Counts {
  int station = 0, desc = 0, msm4 = 0, msm7 = 0, padded = 0, glo_fcn = 0, glo_fcn_differs = 0;
};

template <class Msm>
void CheckMsm(std::span<const uint8_t> frame, int bitsPerSat, int bitsPerCell, Counts& n) {
  Msm m{};
  EXPECT_EQ(m.DecodeMsm(frame), "");
  const int msgid = testing::MsgNumber(frame);
  EXPECT_EQ(m.Header.MsgID, msgid);
  const size_t bits = 169 + size_t{m.Header.SatsN} * m.Header.SigsN +
                      static_cast<size_t>(bitsPerSat) * m.Header.SatsN +
                      static_cast<size_t>(bitsPerCell) * m.Header.CellN;
  // Some receivers pad the message with zero bytes; nothing else may follow.
  const size_t used = (bits + 7) / 8;
  const size_t payload = frame.size() - 6;
  ASSERT_LE(used, payload) << msgid;
  for (size_t i = used; i < payload; ++i) ASSERT_EQ(frame[3 + i], 0) << msgid << " byte " << i;
  if (used < payload) ++n.padded;
  RtcmRawMsmObs obs;
  obs.Header.CopyInfoFrom(m.Header);
  m.WriteToObs(obs);
  int sats = 0;
  for (const auto& s : obs.SatObs) {
    if (!s) continue;
    ++sats;
    if (s->GloFreqNum) {
      ++n.glo_fcn;
      if (GloSlotFreqNum(s->Satid) != std::optional<int>(*s->GloFreqNum)) ++n.glo_fcn_differs;
    }
  }
  EXPECT_EQ(sats, m.Header.SatsN);
  const std::string text = obs.PrintWithRaw();
  EXPECT_EQ(text.empty(), m.Header.SatsN == 0);
}

TEST(RealFiles, DecodeWithoutFaultLines) {
  const auto files = RealFiles();
  ASSERT_FALSE(files.empty());
  int decoded = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    ScopedCapture log;
    const std::vector<uint8_t> data = testing::ReadAll(path.string());
    Counts n;
    int frames = 0;
    for (const auto frame : testing::GoodFrames(data)) {
      ++frames;
      const int msgid = testing::MsgNumber(frame);
      if (msgid == 1005 || msgid == 1006) {
        GnssStation rec;
        EXPECT_EQ(DecodeRtcm1005V1(rec, frame, 24), 176);
        const gis::GeoPos p = gis::Ecef2Pos(rec.X, rec.Y, rec.Z);
        EXPECT_TRUE(std::isfinite(p.lat) && std::isfinite(p.h));
        ++n.station;
      } else if (msgid == 1033) {
        Gnss1033Rec rec;
        const int end = DecodeRtcm1033(rec, frame, 24);
        EXPECT_GT(end, 0);
        EXPECT_LE(end, static_cast<int>(8 * (frame.size() - 3)));
        ++n.desc;
      } else if (IsMsm4(msgid)) {
        CheckMsm<RtcmRawMsm4>(frame, 18, 48, n);
        ++n.msm4;
      } else if (IsMsm7(msgid)) {
        CheckMsm<RtcmRawMsm7>(frame, 36, 80, n);
        ++n.msm7;
      }
    }
    for (const auto& l : log.Lines()) ADD_FAILURE() << l.msg;
    // Some captures hold only messages this path does not decode (ephemerides, SSR).
    EXPECT_GT(frames, 0);
    decoded += n.station + n.desc + n.msm4 + n.msm7;
    std::printf(
        "%-38s 1005/6:%4d 1033:%4d msm4:%5d msm7:%5d zero-padded:%3d glo-k:%5d (not the slot "
        "table's:%d)\n",
        path.filename().string().c_str(), n.station, n.desc, n.msm4, n.msm7, n.padded, n.glo_fcn,
        n.glo_fcn_differs);
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace gnss
