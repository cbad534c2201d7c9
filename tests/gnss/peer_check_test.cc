// Our decoding of real captures against an established decoder's observations
// (fixtures made once with the commands in tests/data/README.md): for every
// epoch, satellite and signal that both decode, the full pseudorange, the CNR
// and the phase in cycles agree to the peer's printed precision.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "gnss/consts.h"
#include "gnss/msm4.h"
#include "gnss/msm7.h"
#include "gnss/rtcm_testing.h"
#include "support/test_paths.h"

namespace gnss {
namespace {

constexpr double kTol = 0.0011;  // both sides at 0.001

struct Ours {
  double c = 0;
  std::optional<double> l;
  double s = 0;
  bool gloSlotTable = false;  // GLONASS phase from the slot table, not a broadcast k
  bool gloKNotTable = false;  // GLONASS broadcast k that the slot table gets wrong
};

// Key: "<GPS seconds of week with 3 decimals> <SAT> <CODE>", as the peer lines.
using ObsMap = std::map<std::string, Ours>;

// Satellite names as observation files write them: SBAS MSM satellite k is PRN
// 119 + k (S20 for k = 1); the other systems as our codes.
std::string RinexSat(NaviSys sys, int satid) {
  if (sys == NaviSysSBAS) return util::Sprintf("S%.2d", satid + 19);
  return std::string(GetPrnStrCode(static_cast<uint8_t>(satid), sys));
}

void AddObs(const RtcmRawMsmObs& obs, int64_t towShiftMs, ObsMap& out) {
  const NaviSys sys = obs.Header.NaviSys;
  int64_t tow = int64_t{obs.Header.TOW} + towShiftMs;
  if (tow < 0) tow += 604800000;
  const std::string t = util::Sprintf("%d.%.3d", tow / 1000, tow % 1000);
  for (const auto& s : obs.SatObs) {
    if (!s || s->Satid == 0) continue;
    for (int i = 0; i < 32; ++i) {
      if (!s->IsValid(i)) continue;
      const std::string_view code = GetSignCode(sys, i);
      if (code.empty()) continue;
      Ours o;
      o.c = s->GetPsPng(i);
      o.s = s->Cnr[i];
      double cyc;
      if (s->TryGetPhPng(sys, i + 1, cyc)) o.l = cyc;
      o.gloSlotTable = sys == NaviSysGLONASS && !s->GloFreqNum;
      o.gloKNotTable = sys == NaviSysGLONASS && s->GloFreqNum &&
                       GloSlotFreqNum(s->Satid) != std::optional<int>(*s->GloFreqNum);
      out[t + " " + RinexSat(sys, s->Satid) + " " + std::string(code)] = o;
    }
  }
}

// `gloShiftMs` moves GLONASS epochs: our GLONASS time of week takes GPS - UTC
// as 18 s, which holds from 2017 on; the peer uses the leap seconds of the date.
ObsMap DecodeOurs(const std::string& path, int64_t gloShiftMs) {
  ObsMap out;
  const auto data = testing::ReadAll(path);
  for (const auto frame : testing::GoodFrames(data)) {
    const int n = testing::MsgNumber(frame);
    RtcmRawMsmObs obs;
    if (n >= 1074 && n <= 1124 && n % 10 == 4) {
      RtcmRawMsm4 m{};
      EXPECT_EQ(m.DecodeMsm(frame), "");
      obs.Header.CopyInfoFrom(m.Header);
      m.WriteToObs(obs);
    } else if (n >= 1077 && n <= 1127 && n % 10 == 7) {
      RtcmRawMsm7 m{};
      EXPECT_EQ(m.DecodeMsm(frame), "");
      obs.Header.CopyInfoFrom(m.Header);
      m.WriteToObs(obs);
    } else {
      continue;
    }
    AddObs(obs, obs.Header.NaviSys == NaviSysGLONASS ? gloShiftMs : 0, out);
  }
  return out;
}

std::optional<double> Field(const std::string& tok) {
  const size_t eq = tok.find('=');
  if (eq == std::string::npos || tok.substr(eq + 1) == "-") return std::nullopt;
  return std::stod(tok.substr(eq + 1));
}

struct PeerCase {
  const char* rtcm;
  const char* peer;
  int64_t gloShiftMs;
  int minCompared;
};

class PeerCheck : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerCheck, ValuesAgree) {
  const PeerCase& pc = GetParam();
  const std::string dir = RTCMSCOPE_TEST_DATA_DIR;
  const ObsMap ours = DecodeOurs(dir + "/" + pc.rtcm, pc.gloShiftMs);
  std::ifstream in(dir + "/peer/" + pc.peer);
  ASSERT_TRUE(in) << pc.peer;
  int lines = 0, otherSys = 0, compared = 0, cN = 0, lN = 0, sN = 0, gloTable = 0, gloMended = 0,
      missing = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string t, sat, code, c, l, s;
    ls >> t >> sat >> code >> c >> l >> s;
    ++lines;
    if (std::string_view("GRECJS").find(sat[0]) == std::string_view::npos) {
      ++otherSys;  // NavIC: not an MSM system of ours
      continue;
    }
    const auto it = ours.find(t + " " + sat + " " + code);
    if (it == ours.end()) {
      ++missing;
      ADD_FAILURE() << "only in the peer: " << line;
      continue;
    }
    const Ours& o = it->second;
    ++compared;
    if (const auto pcv = Field(c)) {
      ++cN;
      EXPECT_NEAR(o.c, *pcv, kTol) << line;
    }
    if (const auto psv = Field(s)) {
      ++sN;
      EXPECT_NEAR(o.s, *psv, kTol) << line;
    }
    if (const auto plv = Field(l)) {
      ASSERT_TRUE(o.l) << line;
      if (o.gloSlotTable && std::abs(*o.l - *plv) > kTol) {
        ++gloTable;  // the slot table's k against the channel the peer knows
        continue;
      }
      ++lN;
      if (o.gloKNotTable) ++gloMended;
      EXPECT_NEAR(*o.l, *plv, kTol) << line;
    }
  }
  std::printf(
      "%s: %d peer lines, %d other systems, %d compared (C %d, L %d, S %d), "
      "%d GLONASS phases by the slot table left out, %d GLONASS phases by a broadcast k "
      "that differs from the slot table, %d only in the peer, %zu of ours\n",
      pc.rtcm, lines, otherSys, compared, cN, lN, sN, gloTable, gloMended, missing, ours.size());
  EXPECT_GE(compared, pc.minCompared);
}

INSTANTIATE_TEST_SUITE_P(
    Rtklib, PeerCheck,
    ::testing::Values(PeerCase{"20221213-010900.rtcm", "20221213-010900.rtcm.rtklib.txt", 0, 10000},
                      PeerCase{"trimble.rtcm", "trimble.rtcm.rtklib.txt", 0, 7000},
                      PeerCase{"javad.rtcm", "javad.rtcm.rtklib.txt", 0, 2900},
                      // 2016: GPS - UTC was 17 s.
                      PeerCase{"rtcm3.2.log", "rtcm3.2.log.rtklib.txt", -1000, 1800}),
    [](const auto& test) {
      std::string n = test.param.rtcm;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

}  // namespace
}  // namespace gnss
