#include "gnss/obs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gnss/msm_header.h"
#include "gnss/rtcm_testing.h"
#include "util/fault.h"
#include "util/fixed_text.h"
#include "util/status.h"

namespace gnss {
namespace {

TEST(RinexFormatFloat, Table) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {0, "              "},
      {-0.0, "              "},
      {1.5, "        1.500 "},
      {-0.5, "       -0.500 "},
      {123456789012.3456, "123456789012.346 "},
      {21135369.789, " 21135369.789 "},
      {-123456789.0, "-123456789.000 "},
      {0.0004, "        0.000 "},
  };
  for (const Case& c : cases) EXPECT_EQ(RinexFormatFloat(c.x), c.want) << c.x;
}

TEST(ObsHeader, Details) {
  RtcmRawObsHeader h;
  h.MsgID = 1077;
  h.SatID = 12;
  h.TOW = 345600000;
  EXPECT_EQ(h.Details(),
            "msgid:1077, staid:12, tow:345600000, IODS:0, Clock Steering/External Clock:0/0,"
            "Smoothing Type(Interval):0/0\r\n");
  h.IODS = 7;
  h.ClkSteering = 1;
  h.ExternalClk = 2;
  h.SmoothingType = 1;
  h.SmoothingInterval = 5;
  EXPECT_EQ(h.Details(),
            "msgid:1077, staid:12, tow:345600000, IODS:7, Clock Steering/External Clock:1/2,"
            "Smoothing Type(Interval):1/5\r\n");
}

TEST(ObsHeader, CopyInfoFrom) {
  RtcmRawMsmHeader m;
  m.NaviSys = NaviSysBeiDou;
  m.MsgID = 1127;
  m.StaID = 33;
  m.EpochTime = 604790000;
  m.IODS = 3;
  m.ClkSteering = 1;
  m.ExternalClk = 2;
  m.SmoothingType = 1;
  m.SmoothingInterval = 4;
  RtcmRawObsHeader h;
  h.CopyInfoFrom(m);
  EXPECT_EQ(h.NaviSys, NaviSysBeiDou);
  EXPECT_EQ(h.MsgID, 1127);
  EXPECT_EQ(h.SatID, 33);
  EXPECT_EQ(h.TOW, 4000u);
  EXPECT_EQ(h.IODS, 3);
  EXPECT_EQ(h.ClkSteering, 1);
  EXPECT_EQ(h.ExternalClk, 2);
  EXPECT_EQ(h.SmoothingType, 1);
  EXPECT_EQ(h.SmoothingInterval, 4);
}

RtcmRawObsSat G05() {
  RtcmRawObsSat s;
  s.Satid = 5;
  s.RoughRR = 21135368.289;
  s.PsRngV[1] = 1.5;
  s.PhRngV[1] = 2.25;
  s.LkTV[1] = 12;
  s.HalfAmb[1] = 1;
  s.Cnr[1] = 45.125f;
  return s;
}

TEST(ObsSat, LineOfOneSignal) {
  const RtcmRawObsSat s = G05();
  util::BytesBuilder b;
  s.PrintWithRaw(NaviSysGPS, b);
  EXPECT_EQ(b.String(),
            "G05\tRoughR 21135368.2890\t1C\t"
            " 21135369.789 (1.5000)      "
            "111067121.824 (2.2500)      "
            "12        1         45.12     \n");
}

// A fine value marked invalid blanks its own column and its full value's; the
// other half of the slot, lock time, half-cycle and CNR print as usual.
TEST(ObsSat, InvalidMarksBlankTheirColumns) {
  const std::string blank(14, ' ');
  struct Case {
    bool ps, ph;
    std::string cols;
  } cases[] = {
      {true, false, blank + blank + "111067121.824 (2.2500)      "},
      {false, true, " 21135369.789 (1.5000)      " + blank + blank},
      {true, true, blank + blank + blank + blank},
  };
  for (const Case& c : cases) {
    RtcmRawObsSat s = G05();
    s.MarkInvalid(1, c.ps, c.ph);
    util::BytesBuilder b;
    s.PrintWithRaw(NaviSysGPS, b);
    EXPECT_EQ(b.String(),
              "G05\tRoughR 21135368.2890\t1C\t" + c.cols + "12        1         45.12     \n")
        << c.ps << c.ph;
  }
  // Both values invalid and so 0: the slot is left out.
  RtcmRawObsSat s = G05();
  s.PsRngV[1] = s.PhRngV[1] = 0;
  s.MarkInvalid(1, true, true);
  EXPECT_FALSE(s.IsValid(1));
}

TEST(ObsSat, ValiditySlotsAndValues) {
  RtcmRawObsSat s;
  s.Satid = 1;
  s.RoughRR = 100;
  s.PhRngV[0] = 2.5;  // signal ID 1: valid but no code and no wavelength
  s.PsRngV[4] = -3;
  s.Cnr[4] = 45.375f;
  EXPECT_TRUE(s.IsValid(0));
  EXPECT_FALSE(s.IsValid(1));
  EXPECT_TRUE(s.IsValid(4));
  EXPECT_EQ(s.GetPsPng(0), 100);  // pseudorange column shows RoughRR itself
  EXPECT_EQ(s.GetPsPng(4), 97);
  const util::StatusOr<double> ok = G05().GetPhPng(NaviSysGPS, 2);
  ASSERT_TRUE(ok.ok()) << ok.status();
  EXPECT_DOUBLE_EQ(ok.value(), (21135368.289 + 2.25) / 0.19029367279836487);
  EXPECT_EQ(s.GetPhPng(NaviSysGPS, 5).status(), util::Status::NotFound("未知的波长[G01][5]"));
  EXPECT_EQ(s.GetPhPng(NaviSysBeiDou, 32).status().message(), "未知的波长[C01][32]");
  RtcmRawObsSat r;
  r.Satid = 27;
  EXPECT_EQ(r.GetPhPng(NaviSysGLONASS, 2).status().message(), "未知的波长[R27][2]");
  r.GloFreqNum = 3;  // known channel: slot 27 gets a wavelength
  EXPECT_TRUE(r.GetPhPng(NaviSysGLONASS, 2).ok());
  // No wavelength: the phase column is blank and the rest of the line follows.
  util::BytesBuilder b;
  s.PrintWithRaw(NaviSysGPS, b);
  EXPECT_EQ(
      b.String(),
      "G01\tRoughR 100.0000\t"
      "\t      100.000 (0.0000)                    (2.5000)      0         0         0.00      "
      "\t       97.000 (-3.0000)                   (0.0000)      0         0         45.38     "
      "\n");
}

// The columns of a signal are written by a fast path with fallbacks; any value
// must give what the general formatters give.
TEST(ObsSat, ColumnsOfUnusualValuesMatchTheGeneralFormat) {
  const double nan = std::nan("");
  struct Case {
    double rough, ps, ph;
    float cnr;
    uint16_t lkt;
  } cases[] = {
      {21135368.289, 1.5, 2.25, 45.125f, 12},
      {123456789012.3456, 0.5, 0.5, 0, 0},                // ranges longer than their column
      {1.5, -123456.12345, -1234567.5, 63.9375f, 65535},  // fine values wider than 14
      {1.0, -1.0, -1.0, 1e30f, 1},                        // CNR beyond 64-bit digits
      {1e300, 1, 0, 1, 2},                                // ranges beyond 64-bit digits
      {1.0, -12345678901.25, 0.5, 40, 5},                 // a fine value of 19 characters
      {nan, nan, 1, HUGE_VALF, 3},                        // not finite
      {-0.0, -0.0, -1e-9, -0.0f, 0},
  };
  auto fixed = [](double x, int prec) {
    std::string t;
    util::AppendFixed(t, x, prec);
    return t;
  };
  auto pad = [](std::string t, size_t width) {
    if (t.size() < width) t.append(width - t.size(), ' ');
    return t;
  };
  for (const Case& c : cases) {
    RtcmRawObsSat s;
    s.Satid = 5;
    s.RoughRR = c.rough;
    s.PsRngV[1] = c.ps;
    s.PhRngV[1] = c.ph;
    s.Cnr[1] = c.cnr;
    s.LkTV[1] = c.lkt;
    ASSERT_TRUE(s.IsValid(1));
    const util::StatusOr<double> cycles = s.GetPhPng(NaviSysGPS, 2);
    ASSERT_TRUE(cycles.ok());
    const std::string want = "G05\tRoughR " + fixed(c.rough, 4) + "\t1C\t" +
                             RinexFormatFloat(s.GetPsPng(1)) + pad("(" + fixed(c.ps, 4) + ")", 14) +
                             RinexFormatFloat(cycles.value()) +
                             pad("(" + fixed(c.ph, 4) + ")", 14) + pad(std::to_string(c.lkt), 10) +
                             pad("0", 10) + pad(fixed(c.cnr, 2), 10) + "\n";
    util::BytesBuilder b;
    s.PrintWithRaw(NaviSysGPS, b);
    EXPECT_EQ(b.String(), want) << c.rough << " " << c.ps << " " << c.ph << " " << c.cnr;
  }
}

TEST(ObsSat, SatelliteWithoutSlotsAndSystemNone) {
  RtcmRawObsSat s;
  s.Satid = 12;
  s.RoughRR = 0.5;
  util::BytesBuilder b;
  s.PrintWithRaw(NaviSysGalileo, b);
  EXPECT_EQ(b.String(), "E12\tRoughR 0.5000\t\n");
  util::BytesBuilder none;
  G05().PrintWithRaw(NaviSysNone, none);
  EXPECT_EQ(none.String(), "");
}

TEST(MsmObs, PrintWithRawSkipsUnusedEntries) {
  RtcmRawMsmObs obs;
  obs.Header.NaviSys = NaviSysGPS;
  EXPECT_EQ(obs.PrintWithRaw(), "");
  obs.CheckGetSatObs(5) = G05();
  obs.CheckGetSatObs(2).RoughRR = 7;  // Satid 0: skipped
  RtcmRawObsSat& s40 = obs.CheckGetSatObs(40);
  s40.Satid = 40;
  s40.RoughRR = 1;
  EXPECT_EQ(&obs.CheckGetSatObs(40), &s40);  // made once
  util::BytesBuilder want;
  G05().PrintWithRaw(NaviSysGPS, want);
  want.AppendStr("G40\tRoughR 1.0000\t\n");
  EXPECT_EQ(obs.PrintWithRaw(), want.String());
  obs.Header.NaviSys = NaviSysNone;
  EXPECT_EQ(obs.PrintWithRaw(), "");
  EXPECT_THROW(obs.CheckGetSatObs(0), util::Fault);
  EXPECT_THROW(obs.CheckGetSatObs(65), util::Fault);
}

}  // namespace
}  // namespace gnss
