#include "gnss/consts.h"

#include <gtest/gtest.h>

namespace gnss {
namespace {

TEST(GetPrnStrCode, Table) {
  struct Case {
    int id;
    NaviSys sys;
    const char* want;
  } cases[] = {
      {5, NaviSysGPS, "G05"},      {0, NaviSysGPS, "GNN"},
      {40, NaviSysGPS, "G40"},     {41, NaviSysGPS, "GNN"},
      {120, NaviSysGPS, "S20"},    {187, NaviSysGPS, "S87"},
      {188, NaviSysGPS, "GNN"},    {119, NaviSysGPS, "GNN"},
      {3, NaviSysSBAS, "S03"},     {120, NaviSysSBAS, "S120"},
      {0, NaviSysSBAS, "S00"},     {27, NaviSysGLONASS, "R27"},
      {28, NaviSysGLONASS, "RNN"}, {1, NaviSysGLONASS, "R01"},
      {67, NaviSysBeiDou, "C67"},  {68, NaviSysBeiDou, "CNN"},
      {40, NaviSysQZSS, "J40"},    {41, NaviSysQZSS, "JNN"},
      {36, NaviSysGalileo, "E36"}, {41, NaviSysGalileo, "ENN"},
      {5, NaviSysNone, "NNN"},     {5, 8, "NNN"},
      {14, NaviSysNavIC, "I14"},   {15, NaviSysNavIC, "INN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrnStrCode(static_cast<uint8_t>(c.id), c.sys), c.want)
        << c.id << " " << int{c.sys};
  }
}

TEST(GetSignCode, Table) {
  struct Case {
    NaviSys sys;
    int slot;
    const char* want;
  } cases[] = {
      {NaviSysGPS, 1, "1C"},      {NaviSysSBAS, 1, "1C"},    {NaviSysGPS, 9, "2W"},
      {NaviSysGPS, 16, "2X"},     {NaviSysGPS, 0, ""},       {NaviSysGPS, 31, "1X"},
      {NaviSysGLONASS, 7, "2C"},  {NaviSysGLONASS, 4, ""},   {NaviSysGalileo, 13, "7I"},
      {NaviSysGalileo, 19, "8X"}, {NaviSysQZSS, 9, "6L"},    {NaviSysBeiDou, 1, "2I"},
      {NaviSysBeiDou, 22, "5D"},  {NaviSysBeiDou, 31, "1X"}, {NaviSysNone, 1, "NNN"},
      {NaviSysGPS, 32, "NNN"},    {NaviSysGPS, -1, "NNN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetSignCode(c.sys, c.slot), c.want) << int{c.sys} << " " << c.slot;
}

TEST(SigWaveLen, Table) {
  struct Case {
    NaviSys sys;
    int sig, sat;
    std::optional<int> k;
    double want;
  } cases[] = {
      {NaviSysGPS, 2, 1, {}, 0.19029367279836487},
      {NaviSysSBAS, 32, 1, {}, 0.19029367279836487},
      {NaviSysGPS, 10, 1, {}, 0.24421021342456825},
      {NaviSysGPS, 23, 1, {}, 0.25482804879085386},
      {NaviSysGPS, 5, 1, {}, 0},
      {NaviSysGalileo, 12, 1, {}, 0.23444180488758554},
      {NaviSysGalileo, 15, 1, {}, 0.2483493695843067},
      {NaviSysGalileo, 19, 1, {}, 0.251547000952345},
      {NaviSysQZSS, 9, 1, {}, 0.23444180488758554},
      {NaviSysQZSS, 8, 1, {}, 0},
      {NaviSysBeiDou, 2, 1, {}, 0.19203948631027648},
      {NaviSysBeiDou, 8, 1, {}, 0.2363324646044209},
      {NaviSysBeiDou, 21, 1, {}, 0.2483493695843067},
      {NaviSysBeiDou, 25, 1, {}, 0.25482804879085386},
      {NaviSysBeiDou, 31, 1, {}, 0.19029367279836487},
      {NaviSysBeiDou, 32, 1, {}, 0},
      {NaviSysBeiDou, 1, 1, {}, 0},
      {NaviSysGLONASS, 2, 2, {}, 0.18739956743241132},
      {NaviSysGLONASS, 8, 26, {}, 0.240013976882662},
      {NaviSysGLONASS, 2, 27, {}, 0},
      {NaviSysGLONASS, 4, 1, {}, 0},
      // A broadcast frequency number wins over the slot table.
      {NaviSysGLONASS, 2, 9, -2, 299792458.0 / (1602e6 - 2 * 562500.0)},
      {NaviSysGLONASS, 9, 26, -5, 299792458.0 / (1246e6 - 5 * 437500.0)},
      {NaviSysGLONASS, 3, 40, 0, 299792458.0 / 1602e6},
      {NaviSysNone, 2, 1, {}, 0},
      {NaviSysGPS, 33, 1, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SigWaveLen(c.sys, c.sig, c.sat, c.k), c.want)
        << int{c.sys} << " " << c.sig << " " << c.sat;
  }
}

TEST(SigWaveLen, GlonassSlotTable) {
  const int k[26] = {1,  -4, 5,  6, 1,  -4, 5, 6, -6, -7, 0, -1, -2,
                     -7, 0,  -1, 4, -3, 3,  2, 4, -3, 3,  2, -5, 7};
  for (int slot = 1; slot <= 26; ++slot) {
    EXPECT_EQ(GloSlotFreqNum(slot), k[slot - 1]);
    EXPECT_EQ(SigWaveLen(NaviSysGLONASS, 3, slot),
              299792458.0 / (1602000000.0 + 562500.0 * k[slot - 1]));
    EXPECT_EQ(SigWaveLen(NaviSysGLONASS, 9, slot),
              299792458.0 / (1246000000.0 + 437500.0 * k[slot - 1]));
  }
  EXPECT_EQ(GloSlotFreqNum(0), std::nullopt);
  EXPECT_EQ(GloSlotFreqNum(27), std::nullopt);
}

TEST(PrintRtcmInfoFromMask, Table) {
  auto mask = [](std::initializer_list<int> ids) {
    uint32_t m = 0;
    for (int g : ids) m |= 1u << (32 - g);
    return m;
  };
  EXPECT_EQ(PrintRtcmInfoFromMask(NaviSysGPS, mask({2, 10, 17})), "1C(02) 2W(10) 2X(17)");
  EXPECT_EQ(PrintRtcmInfoFromMask(NaviSysGLONASS, mask({5})), "(05)");
  EXPECT_EQ(PrintRtcmInfoFromMask(NaviSysGLONASS, mask({5, 2})), "1C(02) (05)");
  EXPECT_EQ(PrintRtcmInfoFromMask(NaviSysNone, mask({2})), "NNN(02)");
  EXPECT_EQ(PrintRtcmInfoFromMask(NaviSysBeiDou, mask({1, 32})), "(01) 1X(32)");
  EXPECT_EQ(PrintRtcmInfoFromMask(NaviSysGPS, 0), "");
}

}  // namespace
}  // namespace gnss
