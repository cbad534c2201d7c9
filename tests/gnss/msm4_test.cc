#include "gnss/msm4.h"

#include <gtest/gtest.h>

#include "gnss/rtcm_testing.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::MakeFrame;
using testing::MsmHead;
using testing::PutMsmHead;

TEST(Msm4, Conversions) {
  RtcmRawMsm4 m;
  struct Rough {
    uint8_t i;
    uint16_t mod;
    double want;
  } rough[] = {{70, 512, 21135368.289},
               {255, 512, 149896.229},
               {0, 0, 0},
               {255, 0, 0},
               {1, 1023, 299792.458 * (1 + 1023.0 / 1024)}};
  for (const Rough& c : rough) {
    m.RoughRInt[0] = c.i;
    m.RoughRMod[0] = c.mod;
    EXPECT_DOUBLE_EQ(m.GetRoughR(0), c.want) << int{c.i} << " " << c.mod;
  }
  struct Ps {
    int16_t v;
    double want;
  } ps[] = {{-16384, 0},
            {16383, 292.7482032426595},
            {-16383, -292.7482032426595},
            {1, 0.017869022965431212}};
  for (const Ps& c : ps) {
    m.FinePsRng[3] = c.v;
    EXPECT_DOUBLE_EQ(m.GetPsRngV(3), c.want) << c.v;
  }
  struct Ph {
    int32_t v;
    double want;
  } ph[] = {{-2097152, 0},
            {2097151, 1171.0637306555323},
            {-2097151, -1171.0637306555323},
            {1, 0.0005584069676697254}};
  for (const Ph& c : ph) {
    m.FinePhRng[63] = c.v;
    EXPECT_DOUBLE_EQ(m.GetPhRngV(63), c.want) << c.v;
  }
  m.CnrInt[0] = 45;
  EXPECT_EQ(m.GetCnrV(0), 45.0f);
  EXPECT_EQ(PsRng0To1_DF400(-16384), 0);
  EXPECT_EQ(PsRng0To1_DF400(16), 16.0 / (1 << 24));
  EXPECT_EQ(PhRng0To1_DF401(-2097152), 0);
  EXPECT_EQ(PhRng0To1_DF401(-32), -32.0 / (1 << 29));
}

// Two GPS satellites (3, 17), signals 2 and 15, all four cells.
std::vector<uint8_t> Msm4TwoByTwo(size_t keepPayload = 0) {
  MsmHead h;
  h.msgid = 1074;
  h.staid = 349;
  h.epoch = 504672000;
  h.sats = {3, 17};
  h.sigs = {2, 15};
  h.cells = {1, 1, 1, 1};
  BitWriter w;
  PutMsmHead(w, h);
  w.Put(70, 8).Put(255, 8);     // rough ms
  w.Put(512, 10).Put(100, 10);  // rough modulo
  for (int v : {16383, -16384, -5, 7}) w.PutS(v, 15);
  for (int v : {2097151, 1000, -2097152, -1}) w.PutS(v, 22);
  for (int v : {15, 0, 3, 9}) w.Put(v, 4);
  for (int v : {1, 0, 0, 1}) w.Put(v, 1);
  for (int v : {45, 63, 0, 30}) w.Put(v, 6);
  EXPECT_EQ(w.Bits(), 401u);
  const std::vector<uint8_t> payload = w.Bytes();
  EXPECT_EQ(payload.size(), 51u);
  const std::vector<uint8_t> f = MakeFrame(payload);
  return keepPayload ? testsupport::ShrinkFrame(f, keepPayload) : f;
}

TEST(Msm4, DecodesAndWritesObservation) {
  RtcmRawMsm4 m = NewRtcmRawMsm4();
  const auto f = Msm4TwoByTwo();
  EXPECT_EQ(m.DecodeMsm(f), "");
  EXPECT_EQ(m.Header.MsgID, 1074);
  EXPECT_EQ(m.Header.CellN, 4);
  RtcmRawMsmObs obs;
  obs.Header.CopyInfoFrom(m.Header);
  m.WriteToObs(obs);
  EXPECT_EQ(obs.Header.NaviSys, NaviSysGPS);
  EXPECT_EQ(obs.Header.SatID, 349);
  EXPECT_EQ(obs.Header.TOW, 504672000u);
  const RtcmRawObsSat& s3 = *obs.SatObs[2];
  EXPECT_EQ(s3.Satid, 3);
  EXPECT_DOUBLE_EQ(s3.RoughRR, 21135368.289);
  EXPECT_DOUBLE_EQ(s3.PsRngV[1], 292.7482032426595);
  EXPECT_DOUBLE_EQ(s3.PhRngV[1], 1171.0637306555323);
  EXPECT_EQ(s3.LkTV[1], 15);
  EXPECT_EQ(s3.HalfAmb[1], 1);
  EXPECT_EQ(s3.Cnr[1], 45.0f);
  EXPECT_EQ(s3.PsRngV[14], 0);  // invalid marker
  EXPECT_TRUE(s3.PsRngMarkedInvalid(14));
  EXPECT_FALSE(s3.PhRngMarkedInvalid(14));
  EXPECT_DOUBLE_EQ(s3.PhRngV[14], 1000 * 0.0005584069676697254);
  EXPECT_EQ(s3.Cnr[14], 63.0f);
  const RtcmRawObsSat& s17 = *obs.SatObs[16];
  EXPECT_DOUBLE_EQ(s17.RoughRR, 100.0 / 1024 * 299792.458);  // whole ms invalid
  EXPECT_DOUBLE_EQ(s17.PsRngV[1], -5 * 0.017869022965431212);
  EXPECT_EQ(s17.PhRngV[1], 0);
  EXPECT_TRUE(s17.PhRngMarkedInvalid(1));
  EXPECT_FALSE(s17.PsRngMarkedInvalid(1));
  EXPECT_EQ(s17.LkTV[1], 3);
  EXPECT_EQ(s17.HalfAmb[14], 1);
  EXPECT_EQ(s17.Cnr[14], 30.0f);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(s17.LLI[i], 0);
}

TEST(Msm4, ShortBodyKeepsWhatWasRead) {
  RtcmRawMsm4 m;
  // Header (173 bits) + rough ms (16) + modulo (20) fit in 27 bytes, the first fine pseudorange in
  // 28; the fine pseudoranges and the 3 CRC bytes cover only part of the rest.
  const auto f = Msm4TwoByTwo(28);
  const std::string err = m.DecodeMsm(f);
  EXPECT_EQ(err.rfind("解码MSM4数据出现异常:", 0), 0u) << err;
  EXPECT_GT(err.size(), std::string("解码MSM4数据出现异常:").size());
  EXPECT_EQ(m.RoughRInt[0], 70);
  EXPECT_EQ(m.RoughRMod[1], 100);
  EXPECT_EQ(m.FinePsRng[0], 16383);
  EXPECT_EQ(m.CnrInt[0], 0);  // never reached
  RtcmRawMsmObs obs;
  m.WriteToObs(obs);  // partial record still goes in
  EXPECT_DOUBLE_EQ(obs.SatObs[2]->RoughRR, 21135368.289);
}

TEST(Msm4, HeaderFailuresAreNotDecoderErrors) {
  RtcmRawMsm4 m;
  const auto f = Msm4TwoByTwo();
  const std::vector<uint8_t> shortFrame(f.begin(), f.begin() + 20);
  EXPECT_EQ(m.DecodeMsm(shortFrame), "");
  EXPECT_EQ(m.Header.MsgID, 0);
  EXPECT_EQ(m.DecodeMsm(std::span<const uint8_t>()), "");
  const std::vector<uint8_t> three = {0xD3, 0, 0};
  EXPECT_EQ(m.DecodeMsm(three), "");
}

TEST(Msm4, RefusedHeaderReadsNoBody) {
  MsmHead h;
  h.msgid = 1074;
  for (int s = 1; s <= 22; ++s) h.sats.push_back(s);
  h.sigs = {2, 3, 4};  // 66 cells
  h.cells = std::vector<int>(66, 1);
  BitWriter w;
  PutMsmHead(w, h);
  for (int i = 0; i < 200; ++i) w.Put(0xAB, 8);
  RtcmRawMsm4 m;
  EXPECT_EQ(m.DecodeMsm(MakeFrame(w.Bytes())), "卫星数x信号数=66超过64");
  EXPECT_EQ(m.RoughRInt[0], 0);
  RtcmRawMsmObs obs;
  m.WriteToObs(obs);
  EXPECT_TRUE(obs.SatObs[21]);
  EXPECT_FALSE(obs.SatObs[21]->IsValid(1));
}

}  // namespace
}  // namespace gnss
