#include "gnss/msm7.h"

#include <gtest/gtest.h>

#include "gnss/consts.h"
#include "gnss/rtcm_testing.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::MakeFrame;
using testing::MsmHead;
using testing::PutMsmHead;

TEST(Msm7, ConversionsReadInvalidMarkersAsZero) {
  RtcmRawMsm7 m;
  struct Ps {
    int32_t v;
    double want;
  } ps[] = {{1, 0.0005584069676697254},
            {-524288, 0},
            {-524287, -292.766072265625 + 0.0005584069676697254},
            {524287, 292.766072265625 - 0.0005584069676697254}};
  for (const Ps& c : ps) {
    m.FinePsRngExt[5] = c.v;
    EXPECT_DOUBLE_EQ(m.GetPsRngV(5), c.want) << c.v;
  }
  struct Ph {
    int32_t v;
    double want;
  } ph[] = {{-8388608, 0},
            {-8388607, -1171.0642890625 + 0.00013960174191743135},
            {8388607, 1171.064149460758},
            {1, 0.00013960174191743135}};
  for (const Ph& c : ph) {
    m.FinePhRngExt[0] = c.v;
    EXPECT_DOUBLE_EQ(m.GetPhRngV(0), c.want) << c.v;
  }
  m.CnrExt[0] = 720;
  EXPECT_EQ(m.GetCnrV(0), 45.0f);
  m.CnrExt[0] = 1023;
  EXPECT_EQ(m.GetCnrV(0), 63.9375f);
  m.CnrExt[0] = 765;  // 47.8125
  EXPECT_EQ(m.GetCnrV(0), 47.8125f);
  m.RoughRInt[0] = 255;
  m.RoughRMod[0] = 0;
  EXPECT_EQ(m.GetRoughR(0), 0);
}

TEST(Msm7, FreqNumOfExtSatInfo) {
  EXPECT_EQ(GloFreqNumOfExtSatInfo(0), -7);
  EXPECT_EQ(GloFreqNumOfExtSatInfo(7), 0);
  EXPECT_EQ(GloFreqNumOfExtSatInfo(13), 6);
  EXPECT_EQ(GloFreqNumOfExtSatInfo(14), std::nullopt);
  EXPECT_EQ(GloFreqNumOfExtSatInfo(15), std::nullopt);
}

// Two satellites, two signals, all four cells.
std::vector<uint8_t> Msm7TwoByTwo(int msgid, std::vector<int> sats, std::vector<int> ext,
                                  size_t keepPayload = 0) {
  MsmHead h;
  h.msgid = msgid;
  h.epoch = 123456;
  h.sats = sats;
  h.sigs = {2, 8};
  h.cells = {1, 1, 1, 1};
  BitWriter w;
  PutMsmHead(w, h);
  w.Put(70, 8).Put(75, 8);
  w.Put(ext[0], 4).Put(ext[1], 4);
  w.Put(512, 10).Put(3, 10);
  w.PutS(-8000, 14).PutS(8191, 14);
  for (int v : {1, -524288, 100, -100}) w.PutS(v, 20);
  for (int v : {-8388608, 8388607, 4000, -4000}) w.PutS(v, 24);
  for (int v : {1023, 0, 500, 64}) w.Put(v, 10);
  for (int v : {0, 1, 1, 0}) w.Put(v, 1);
  for (int v : {720, 1023, 765, 0}) w.Put(v, 10);
  for (int v : {-16384, 16383, 1, -1}) w.PutS(v, 15);
  EXPECT_EQ(w.Bits(), 565u);
  const std::vector<uint8_t> payload = w.Bytes();
  EXPECT_EQ(payload.size(), 71u);
  const std::vector<uint8_t> f = MakeFrame(payload);
  return keepPayload ? testsupport::ShrinkFrame(f, keepPayload) : f;
}

TEST(Msm7, DecodesAndWritesObservation) {
  RtcmRawMsm7 m = NewRtcmRawMsm7();
  EXPECT_EQ(m.DecodeMsm(Msm7TwoByTwo(1077, {5, 32}, {7, 0})), "");
  EXPECT_EQ(m.RoughPhRate[0], -8000);
  EXPECT_EQ(m.RoughPhRate[1], 8191);
  EXPECT_EQ(m.FinePhRate[0], -16384);
  EXPECT_EQ(m.FinePhRate[3], -1);
  RtcmRawMsmObs obs;
  obs.Header.CopyInfoFrom(m.Header);
  m.WriteToObs(obs);
  const RtcmRawObsSat& s5 = *obs.SatObs[4];
  EXPECT_DOUBLE_EQ(s5.RoughRR, 21135368.289);
  EXPECT_DOUBLE_EQ(s5.PsRngV[1], 0.0005584069676697254);
  EXPECT_EQ(s5.PsRngV[7], 0);  // invalid markers: 0 and marked
  EXPECT_EQ(s5.PhRngV[1], 0);
  EXPECT_TRUE(s5.PsRngMarkedInvalid(7));
  EXPECT_TRUE(s5.PhRngMarkedInvalid(1));
  EXPECT_FALSE(s5.PsRngMarkedInvalid(1));
  EXPECT_FALSE(s5.PhRngMarkedInvalid(7));
  EXPECT_DOUBLE_EQ(s5.PhRngV[7], 1171.064149460758);
  EXPECT_EQ(s5.LkTV[1], 1023);
  EXPECT_EQ(s5.HalfAmb[7], 1);
  EXPECT_EQ(s5.Cnr[1], 45.0f);
  EXPECT_EQ(s5.Cnr[7], 63.9375f);
  EXPECT_FALSE(s5.GloFreqNum);  // not GLONASS
  const RtcmRawObsSat& s32 = *obs.SatObs[31];
  EXPECT_EQ(s32.LkTV[7], 64);
  EXPECT_EQ(s32.Cnr[7], 0.0f);
  EXPECT_DOUBLE_EQ(s32.PhRngV[7], -4000 * 0.00013960174191743135);
}

TEST(Msm7, GlonassCarriesBroadcastFrequencyNumber) {
  RtcmRawMsm7 m;
  // Slot 9 broadcasts k = -2 (table: -6); slot 26's channel is unknown (15).
  EXPECT_EQ(m.DecodeMsm(Msm7TwoByTwo(1087, {9, 26}, {5, 15})), "");
  RtcmRawMsmObs obs;
  obs.Header.CopyInfoFrom(m.Header);
  m.WriteToObs(obs);
  ASSERT_TRUE(obs.SatObs[8]->GloFreqNum);
  EXPECT_EQ(*obs.SatObs[8]->GloFreqNum, -2);
  EXPECT_FALSE(obs.SatObs[25]->GloFreqNum);
  double cycles = 0;
  ASSERT_TRUE(obs.SatObs[8]->TryGetPhPng(NaviSysGLONASS, 2, cycles));
  const RtcmRawObsSat& s9 = *obs.SatObs[8];
  EXPECT_DOUBLE_EQ(cycles, (s9.RoughRR + s9.PhRngV[1]) / (299792458.0 / (1602e6 - 2 * 562500.0)));
  ASSERT_TRUE(obs.SatObs[25]->TryGetPhPng(NaviSysGLONASS, 8, cycles));
  const RtcmRawObsSat& s26 = *obs.SatObs[25];
  EXPECT_DOUBLE_EQ(cycles, (s26.RoughRR + s26.PhRngV[7]) / SigWaveLen(NaviSysGLONASS, 8, 26));
}

TEST(Msm7, ShortBodyGivesTheMsm4Text) {
  RtcmRawMsm7 m;
  const std::string err = m.DecodeMsm(Msm7TwoByTwo(1077, {5, 32}, {0, 0}, 32));
  EXPECT_EQ(err.rfind("解码MSM4数据出现异常:", 0), 0u) << err;
  EXPECT_EQ(m.RoughRInt[1], 75);
  EXPECT_EQ(m.RoughPhRate[1], 8191);
  EXPECT_EQ(m.LockTimeExt[0], 0);  // never reached
  RtcmRawMsmObs obs;
  m.WriteToObs(obs);
  EXPECT_TRUE(obs.SatObs[31]);
}

}  // namespace
}  // namespace gnss
