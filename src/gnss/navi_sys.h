// Navigation system numbers shared by the decoders, tables and reports.
#pragma once

#include <cstdint>

namespace gnss {

using NaviSys = uint8_t;
constexpr NaviSys NaviSysNone = 0;
constexpr NaviSys NaviSysGLONASS = 1;
constexpr NaviSys NaviSysBeiDou = 2;
constexpr NaviSys NaviSysGPS = 3;
constexpr NaviSys NaviSysGalileo = 4;
constexpr NaviSys NaviSysSBAS = 5;
constexpr NaviSys NaviSysQZSS = 6;
// Reported only with -decode-all: MsgID2NaviSys keeps NavIC's numbers outside
// the six systems, as the summary and the default report count them.
constexpr NaviSys NaviSysNavIC = 7;

// System of an MSM message number (MSM1..MSM7 ranges); 0 for any other number.
constexpr NaviSys MsgID2NaviSys(uint16_t msgid) {
  if (msgid >= 1071 && msgid <= 1077) return NaviSysGPS;
  if (msgid >= 1081 && msgid <= 1087) return NaviSysGLONASS;
  if (msgid >= 1091 && msgid <= 1097) return NaviSysGalileo;
  if (msgid >= 1101 && msgid <= 1107) return NaviSysSBAS;
  if (msgid >= 1111 && msgid <= 1117) return NaviSysQZSS;
  if (msgid >= 1121 && msgid <= 1127) return NaviSysBeiDou;
  return NaviSysNone;
}

}  // namespace gnss
