#include "gnss/consts.h"

#include <array>

#include "rtcm/msm_signals.h"

namespace gnss {

namespace {

// Frequency numbers of GLONASS slots 1..26.
constexpr std::array<int, 26> kGloSlotK = {1,  -4, 5,  6, 1,  -4, 5, 6, -6, -7, 0, -1, -2,
                                           -7, 0,  -1, 4, -3, 3,  2, 4, -3, 3,  2, -5, 7};

// The rtcm layer's system of a report system; kNone for an unknown one.
rtcm::MsmSystem MsmSystemOfNavi(NaviSys sys) {
  switch (sys) {
    case NaviSysGPS:
      return rtcm::MsmSystem::kGps;
    case NaviSysSBAS:
      return rtcm::MsmSystem::kSbas;
    case NaviSysBeiDou:
      return rtcm::MsmSystem::kBeiDou;
    case NaviSysGalileo:
      return rtcm::MsmSystem::kGalileo;
    case NaviSysGLONASS:
      return rtcm::MsmSystem::kGlonass;
    case NaviSysQZSS:
      return rtcm::MsmSystem::kQzss;
    case NaviSysNavIC:
      return rtcm::MsmSystem::kNavic;
    default:
      return rtcm::MsmSystem::kNone;
  }
}

}  // namespace

std::string_view GetPrnStrCode(uint8_t satid, NaviSys sys) {
  return rtcm::MsmSatCode(MsmSystemOfNavi(sys), satid);
}

std::string_view GetSignCode(NaviSys sys, int slot) {
  const rtcm::MsmSystem m = MsmSystemOfNavi(sys);
  if (m == rtcm::MsmSystem::kNone || slot < 0 || slot >= 32) return "NNN";
  return rtcm::MsmSignalCode(m, slot + 1);
}

std::optional<int> GloSlotFreqNum(int slot) {
  if (slot < 1 || slot > 26) return std::nullopt;
  return kGloSlotK[slot - 1];
}

double SigWaveLen(NaviSys sys, int sigid, int satid, std::optional<int> gloK) {
  if (sigid < 1 || sigid > 32) return 0;
  const rtcm::MsmSystem m = MsmSystemOfNavi(sys);
  if (m == rtcm::MsmSystem::kGlonass && !gloK) gloK = GloSlotFreqNum(satid);
  const double f = rtcm::MsmCarrierHz(m, sigid, gloK);
  return f == 0 ? 0 : kSpeedOfLight / f;
}

std::string PrintRtcmInfoFromMask(NaviSys sys, uint32_t sigMask) {
  std::string out;
  AppendRtcmInfoFromMask(out, sys, sigMask);
  return out;
}

// "%s(%.2d)" per signal, blank-separated, written by hand: every MSM of the
// report has this list.
void AppendRtcmInfoFromMask(std::string& out, NaviSys sys, uint32_t sigMask) {
  bool first = true;
  for (int g = 1; g <= 32; ++g) {
    if (!((sigMask >> (32 - g)) & 1u)) continue;
    if (!first) out += ' ';
    first = false;
    out += GetSignCode(sys, g - 1);
    out += '(';
    out += static_cast<char>('0' + g / 10);
    out += static_cast<char>('0' + g % 10);
    out += ')';
  }
}

}  // namespace gnss
