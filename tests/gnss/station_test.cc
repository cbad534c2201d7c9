#include "gnss/station.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gis/geodetic.h"
#include "gnss/rtcm_testing.h"
#include "util/sprintf.h"

namespace gnss {
namespace {

using testing::BitWriter;
using testing::MakeFrame;
using testing::ScopedCapture;

std::vector<uint8_t> Frame1005(int msgid, unsigned indicators, int64_t x, int64_t y, int64_t z,
                               bool withHeight = false) {
  BitWriter w;
  w.Put(msgid, 12).Put(2003, 12).Put(20, 6).Put(indicators, 4).PutS(x, 38);
  w.Put(1, 1).Put(0, 1).PutS(y, 38).Put(2, 2).PutS(z, 38);
  if (withHeight) w.Put(12345, 16);
  return MakeFrame(w.Bytes());
}

TEST(Station1005, DecodesTheWorkedExample) {
  ScopedCapture log;
  const auto f = Frame1005(1005, 0xC, -21487440000, 44266410000, 40446550000);
  GnssStation rec;
  EXPECT_EQ(DecodeRtcm1005V1(rec, f, 24), 24 + 152);
  EXPECT_EQ(rec.MsgID, 1005);
  EXPECT_EQ(rec.StaID, 2003);
  EXPECT_EQ(rec.ItrfYear, 20);
  EXPECT_EQ(rec.NaviIndicator, 0xC);
  EXPECT_EQ(rec.Oscillator, 1);
  EXPECT_EQ(rec.Reserved, 0);
  EXPECT_EQ(rec.QuarterCycle, 2);
  EXPECT_EQ(rec.X, -2148744.0);
  EXPECT_EQ(rec.Y, 4426641.0);
  EXPECT_EQ(rec.Z, 4044655.0);
  EXPECT_EQ(rec.NaviIndicatorText(), "GPS,GLO,");
  const gis::GeoPos p = gis::Ecef2Pos(rec.X, rec.Y, rec.Z);
  EXPECT_EQ(util::Sprintf("lng:%.6f, lat:%.6f, height:%.6f", gis::R2D(p.lon), gis::R2D(p.lat), p.h),
            "lng:115.892486, lat:39.608597, height:86.646700");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Station1005, CoordinatesAndIndicators) {
  ScopedCapture log;
  GnssStation rec;
  // All 38 X bits set is -1 unit: -0.1 mm.
  const auto f = Frame1005(1005, 0x1, -1, 1, 123456789);
  ASSERT_EQ(DecodeRtcm1005V1(rec, f, 24), 176);
  EXPECT_EQ(rec.X, -0.0001);
  EXPECT_EQ(rec.Y, 0.0001);
  EXPECT_EQ(rec.Z, 12345.6789);
  struct Case {
    uint8_t bits;
    const char* want;
  } cases[] = {
      {0xF, "GPS,GLO,GLA,REF,"}, {0x0, ""}, {0x1, "REF,"}, {0x2, "GLA,"}, {0xA, "GPS,GLA,"}};
  for (const Case& c : cases) {
    rec.NaviIndicator = c.bits;
    EXPECT_EQ(rec.NaviIndicatorText(), c.want);
  }
}

TEST(Station1005, Message1006DecodesLike1005) {
  ScopedCapture log;
  GnssStation a, b;
  EXPECT_EQ(DecodeRtcm1005V1(a, Frame1005(1006, 0x8, 5, -6, 7, true), 24), 176);
  EXPECT_EQ(DecodeRtcm1005V1(b, Frame1005(1006, 0x8, 5, -6, 7, false), 24), 176);
  EXPECT_EQ(a.MsgID, 1006);
  EXPECT_EQ(a.X, b.X);
  EXPECT_EQ(a.Y, b.Y);
  EXPECT_EQ(a.Z, b.Z);
  EXPECT_EQ(a.QuarterCycle, b.QuarterCycle);
}

TEST(Station1005, ShortMessageLogsFaultAndKeepsWhatWasRead) {
  ScopedCapture log;
  BitWriter w;
  w.Put(1005, 12).Put(7, 12).Put(3, 6).Put(0xC, 4).PutS(-21487440000, 38).Put(0, 20);
  // Payload of 90 bits padded to 12 bytes; no CRC bytes so Y runs out.
  std::vector<uint8_t> f = {0xD3, 0x00, 0x0C};
  f.insert(f.end(), w.Bytes().begin(), w.Bytes().end());
  GnssStation rec;
  EXPECT_EQ(DecodeRtcm1005V1(rec, f, 24), -1);
  EXPECT_EQ(rec.StaID, 7);
  EXPECT_EQ(rec.X, -2148744.0);
  EXPECT_EQ(rec.Y, 0);
  EXPECT_EQ(rec.Z, 0);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, logging::kLevelError);
  EXPECT_EQ(lines[0].msg.rfind("解码rtcm,msm出现了异常:", 0), 0u) << lines[0].msg;
  EXPECT_GT(lines[0].msg.size(), std::string("解码rtcm,msm出现了异常:").size());
}

std::vector<uint8_t> Frame1033(std::vector<std::string> texts, int setup,
                               std::vector<int> counts = {}) {
  BitWriter w;
  w.Put(1033, 12).Put(5, 12);
  for (size_t i = 0; i < texts.size(); ++i) {
    const int n = counts.empty() ? static_cast<int>(texts[i].size()) : counts[i];
    w.Put(n, 8).PutBytes(texts[i]);
    if (i == 0) w.Put(setup, 8);
  }
  return MakeFrame(w.Bytes());
}

TEST(Station1033, EmptyTexts) {
  ScopedCapture log;
  Gnss1033Rec rec;
  EXPECT_EQ(DecodeRtcm1033(rec, Frame1033({"", "", "", "", ""}, 0), 24), 24 + 72);
  EXPECT_EQ(rec.String(),
            "[1033],StationID:5,AntennaDescriptor:, 0,AntennaSerialNumber:,"
            "Receiver(type/firmware/serial):,,");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Station1033, TextsAsSent) {
  ScopedCapture log;
  Gnss1033Rec rec;
  const auto f =
      Frame1033({"TRM59800.80     NONE", "12345", "NOV OEM729", "OM7MR0810RN0000", "SN9"}, 3);
  EXPECT_EQ(DecodeRtcm1033(rec, f, 24), 24 + 72 + 8 * (20 + 5 + 10 + 15 + 3));
  EXPECT_EQ(rec.AntennaDescriptor, "TRM59800.80     NONE");
  EXPECT_EQ(rec.AntennaSetupID, 3);
  EXPECT_EQ(rec.AntennaSerialNumber, "12345");
  EXPECT_EQ(rec.ReceiverType, "NOV OEM729");
  EXPECT_EQ(rec.ReceiverFirmware, "OM7MR0810RN0000");
  EXPECT_EQ(rec.ReceiverSerialNumber, "SN9");
  EXPECT_EQ(
      rec.String(),
      "[1033],StationID:5,AntennaDescriptor:TRM59800.80     NONE, 3,AntennaSerialNumber:12345,"
      "Receiver(type/firmware/serial):NOV OEM729,OM7MR0810RN0000,SN9");
}

TEST(Station1033, CountOver31IsLoggedAndTextTaken) {
  ScopedCapture log;
  Gnss1033Rec rec;
  const std::string t32(32, 'A');
  const auto f = Frame1033({t32, "", "", "", ""}, 1);
  EXPECT_EQ(DecodeRtcm1033(rec, f, 24), 24 + 72 + 8 * 32);
  EXPECT_EQ(rec.AntennaDescriptor, t32);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, logging::kLevelError);
  EXPECT_EQ(
      lines[0].msg,
      "[解码异常]字符超过31:" +
          util::Sprintf("%X", std::string_view(reinterpret_cast<const char*>(f.data()), f.size())));
}

TEST(Station1033, TextPastEndGivesFaultLine) {
  ScopedCapture log;
  Gnss1033Rec rec;
  // Count 200 with only 6 text bytes behind it.
  const auto f = Frame1033({"ANTENNA", "SER"}, 1, {7, 200});
  EXPECT_EQ(DecodeRtcm1033(rec, f, 24), -1);
  EXPECT_EQ(rec.AntennaDescriptor, "ANTENNA");
  EXPECT_EQ(rec.AntennaSetupID, 1);
  EXPECT_EQ(rec.AntennaSerialNumber, "");
  EXPECT_EQ(rec.ReceiverType, "");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].msg.rfind("[解码异常]字符超过31:D3", 0), 0u);
  EXPECT_EQ(lines[1].msg.rfind("解码rtcm,msm出现了异常:", 0), 0u);
}

}  // namespace
}  // namespace gnss
