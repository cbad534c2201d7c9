#include "gnss/msm_header.h"

#include <gtest/gtest.h>

#include "gnss/cell_walk.h"
#include "gnss/rtcm_testing.h"
#include "util/status.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::MsmHead;
using testing::PutMsmHead;

std::vector<uint8_t> HeadBytes(const MsmHead& h) {
  BitWriter w;
  PutMsmHead(w, h);
  return w.Bytes();
}

TEST(MsgID2NaviSys, Ranges) {
  struct Case {
    uint16_t id;
    NaviSys want;
  } cases[] = {{1077, NaviSysGPS},     {1071, NaviSysGPS},  {1087, NaviSysGLONASS},
               {1127, NaviSysBeiDou},  {1107, NaviSysSBAS}, {1117, NaviSysQZSS},
               {1097, NaviSysGalileo}, {1070, NaviSysNone}, {1080, NaviSysNone},
               {1078, NaviSysNone},    {1137, NaviSysNone}, {1005, NaviSysNone}};
  for (const Case& c : cases) EXPECT_EQ(MsgID2NaviSys(c.id), c.want) << c.id;
}

TEST(MsmHeader, DecodesEveryField) {
  MsmHead h;
  h.msgid = 1087;
  h.staid = 4095;
  h.epoch = (2u << 27) | 43200000u;
  h.multi = 1;
  h.iods = 5;
  h.clk = 2;
  h.ext = 1;
  h.smooth = 1;
  h.interval = 6;
  h.sats = {1, 9, 64};
  h.sigs = {2, 8};
  h.cells = {1, 0, 1, 1, 0, 1};
  const auto buf = HeadBytes(h);
  RtcmRawMsmHeader r;
  const auto res = r.Decode(buf);
  ASSERT_TRUE(res.ok()) << res.status();
  EXPECT_EQ(res.value(), 169u + 6);
  EXPECT_EQ(r.NaviSys, NaviSysGLONASS);
  EXPECT_EQ(r.MsgID, 1087);
  EXPECT_EQ(r.StaID, 4095);
  EXPECT_EQ(r.EpochTime, h.epoch);
  EXPECT_EQ(r.LastMsg, 0);
  EXPECT_EQ(r.IODS, 5);
  EXPECT_EQ(r.ClkSteering, 2);
  EXPECT_EQ(r.ExternalClk, 1);
  EXPECT_EQ(r.SmoothingType, 1);
  EXPECT_EQ(r.SmoothingInterval, 6);
  EXPECT_EQ(r.SatsN, 3);
  EXPECT_EQ(r.SatMask, (uint64_t{1} << 63) | (uint64_t{1} << 55) | 1u);
  EXPECT_EQ(r.SigsN, 2);
  EXPECT_EQ(r.SigMask, (1u << 30) | (1u << 24));
  EXPECT_EQ(r.CellMask, 0b101101u);
  EXPECT_EQ(r.CellN, 4);
  const MsmIdList sats = r.ExtractSats();
  EXPECT_EQ(std::vector<uint8_t>(sats.begin(), sats.end()), (std::vector<uint8_t>{1, 9, 64}));
  const MsmIdList sigs = r.ExtractSigs();
  EXPECT_EQ(std::vector<uint8_t>(sigs.begin(), sigs.end()), (std::vector<uint8_t>{2, 8}));
  EXPECT_EQ(r.ExtractGloTime().day, 2u);
  EXPECT_EQ(r.ExtractGloTime().tod, 43200000u);

  h.multi = 0;
  RtcmRawMsmHeader r2;
  ASSERT_TRUE(r2.Decode(HeadBytes(h)).ok());
  EXPECT_EQ(r2.LastMsg, 1);
}

TEST(MsmHeader, ShortBuffers) {
  RtcmRawMsmHeader r;
  const std::vector<uint8_t> b21(21, 0xFF);
  auto res = r.Decode(b21);
  EXPECT_EQ(res.status(), util::Status::Truncated("BUF小于169 bits"));
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(r.MsgID, 0);  // nothing set

  // 4 satellites x 2 signals: 177 bits needed, 22 bytes give 176.
  MsmHead h;
  h.sats = {1, 2, 3, 4};
  h.sigs = {2, 3};
  h.cells = std::vector<int>(8, 1);
  auto b = HeadBytes(h);
  ASSERT_EQ(b.size(), 23u);
  b.resize(22);
  RtcmRawMsmHeader r2;
  r2.CellMask = 77;
  res = r2.Decode(b);
  EXPECT_EQ(res.status(), util::Status::Truncated("BUF小于169 + 8 bits"));
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(r2.MsgID, 1077);
  EXPECT_EQ(r2.SatsN, 4);
  EXPECT_EQ(r2.SigsN, 2);
  EXPECT_EQ(r2.CellMask, 77u);  // kept
}

TEST(MsmHeader, MoreThan64CellsIsRefused) {
  MsmHead h;
  for (int s = 1; s <= 13; ++s) h.sats.push_back(s);
  h.sigs = {2, 3, 4, 8, 9};  // 65 cells
  h.cells = std::vector<int>(65, 1);
  RtcmRawMsmHeader r;
  const auto res = r.Decode(HeadBytes(h));
  EXPECT_EQ(res.status(), util::Status::InvalidInput("卫星数x信号数=65超过64"));
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(r.CellMask, 0u);
  EXPECT_EQ(r.CellN, 0);

  // 64 exactly is the largest that fits.
  h.sats.pop_back();
  h.sigs = {2, 3, 4, 8, 9};
  h.sats.resize(12);
  h.sigs.push_back(10);  // 12 x 6 = 72: still refused
  EXPECT_TRUE(RtcmRawMsmHeader().Decode(HeadBytes(h)).status().IsInvalidInput());
  h.sats.resize(8);
  h.sigs = {1, 2, 3, 4, 5, 6, 7, 8};  // 64
  h.cells = std::vector<int>(64, 1);
  RtcmRawMsmHeader r64;
  const auto res64 = r64.Decode(HeadBytes(h));
  EXPECT_TRUE(res64.ok()) << res64.status();
  EXPECT_EQ(r64.CellMask, ~uint64_t{0});
  EXPECT_EQ(r64.CellN, 64);
}

TEST(MsmHeader, GetTOWOfEverySystem) {
  struct Case {
    uint16_t msgid;
    uint32_t epoch;
    uint32_t want;
  } cases[] = {
      {1087, 1000000, 595018000},                 // GLONASS day 0: wraps to the week before
      {1087, (2u << 27) | 43200000u, 205218000},  // GLONASS day 2
      {1087, (6u << 27) | 86399999u, 594017999},  // GLONASS Saturday end
      {1084, 10782000, 0},                        // exactly the offset
      {1127, 604790000, 4000},                    // BeiDou wraps forward
      {1124, 0, 14000},
      {1077, 1073741823, 468941823},  // all 30 bits: one subtraction only
      {1077, 345600000, 345600000},
      {1097, 604799999, 604799999},
      {1107, 604800000, 0},
      {1117, 12345, 12345},
      {1070, 777, 777},  // no system: taken as it is
  };
  for (const Case& c : cases) {
    RtcmRawMsmHeader h;
    h.MsgID = c.msgid;
    h.EpochTime = c.epoch;
    EXPECT_EQ(h.GetTOW(), c.want) << c.msgid << " " << c.epoch;
  }
}

TEST(MsmHeader, ExtractSatsEnds) {
  RtcmRawMsmHeader h;
  h.SatMask = uint64_t{1} << 63;
  EXPECT_EQ(h.ExtractSats().n, 1);
  EXPECT_EQ(h.ExtractSats()[0], 1);
  h.SatMask = 1;
  EXPECT_EQ(h.ExtractSats()[0], 64);
  h.SigMask = 1;
  EXPECT_EQ(h.ExtractSigs()[0], 32);
  h.SigMask = 0x80000000u;
  EXPECT_EQ(h.ExtractSigs()[0], 1);
}

// Records which cell lands where, to check the walk alone.
struct WalkProbe {
  std::vector<std::tuple<int, int, int>>* seen;  // cell, satellite, slot
  double GetRoughR(int isat) const { return 1000.0 * (isat + 1); }
  void WriteSatInfo(int, RtcmRawObsSat&) const {}
  void WriteCell(int icell, RtcmRawObsSat& sat, int slot) const {
    seen->emplace_back(icell, sat.Satid, slot);
  }
};

TEST(CellWalk, PlacesCellsBySatelliteThenSignal) {
  // Signals 2 and 8, satellites 1, 2, 3 with cell bits 10 / 11 / 01.
  MsmHead h;
  h.sats = {1, 2, 3};
  h.sigs = {2, 8};
  h.cells = {1, 0, 1, 1, 0, 1};
  RtcmRawMsmHeader r;
  ASSERT_TRUE(r.Decode(HeadBytes(h)).ok());
  std::vector<std::tuple<int, int, int>> seen;
  RtcmRawMsmObs obs;
  WalkCells(r, WalkProbe{&seen}, obs);
  EXPECT_EQ(seen,
            (std::vector<std::tuple<int, int, int>>{{0, 1, 1}, {1, 2, 1}, {2, 2, 7}, {3, 3, 7}}));
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(obs.SatObs[id - 1]);
    EXPECT_EQ(obs.SatObs[id - 1]->Satid, id);
    EXPECT_EQ(obs.SatObs[id - 1]->RoughRR, 1000.0 * id);
  }
  EXPECT_FALSE(obs.SatObs[3]);
}

TEST(CellWalk, SatelliteWithoutCellsStillGetsEntry) {
  MsmHead h;
  h.sats = {5, 40};
  h.sigs = {2};
  h.cells = {0, 1};
  RtcmRawMsmHeader r;
  ASSERT_TRUE(r.Decode(HeadBytes(h)).ok());
  std::vector<std::tuple<int, int, int>> seen;
  RtcmRawMsmObs obs;
  WalkCells(r, WalkProbe{&seen}, obs);
  ASSERT_TRUE(obs.SatObs[4]);
  EXPECT_EQ(obs.SatObs[4]->RoughRR, 1000.0);
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(obs.SatObs[4]->IsValid(i));
  EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{0, 40, 1}}));
}

TEST(CellWalk, RefusedHeaderTouchesNoCell) {
  // A header beyond 64 cells keeps its masks but no cell mask: the walk makes the
  // satellite entries and writes no cell.
  MsmHead h;
  for (int s = 1; s <= 33; ++s) h.sats.push_back(s);
  h.sigs = {2, 3};
  h.cells = std::vector<int>(66, 1);
  RtcmRawMsmHeader r;
  ASSERT_TRUE(r.Decode(HeadBytes(h)).status().IsInvalidInput());
  std::vector<std::tuple<int, int, int>> seen;
  RtcmRawMsmObs obs;
  WalkCells(r, WalkProbe{&seen}, obs);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(obs.SatObs[32]);
}

}  // namespace
}  // namespace gnss
