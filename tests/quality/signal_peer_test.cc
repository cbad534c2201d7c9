// The signal section on real captures against figures computed on their own
// (tests/quality/rinex_quality.py) from the peer's RINEX of the same capture
// (fixtures tests/data/peer/*.rinex-quality.txt, commands in tests/data/README.md).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gnss/analyzer.h"
#include "quality/signal_section.h"
#include "rtcm/msm_signals.h"
#include "support/capture_logger.h"
#include "support/test_paths.h"

namespace quality {
namespace {

constexpr int64_t kPeerWeekMs = 604800000;
constexpr int64_t kPeerGpsEpochMs = 315964800000;

std::vector<uint8_t> PeerRead(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

int64_t PeerSowMs(int64_t unixMs) { return ((unixMs - kPeerGpsEpochMs) % kPeerWeekMs); }

struct PeerSignal {
  std::vector<double> cnr;  // min p10 p50 p90 max mean; empty without
  double mp = -1;
  uint64_t mpEpochs = 0;
};

struct PeerFigures {
  std::map<std::pair<std::string, std::string>, PeerSignal> signals;
  std::set<std::tuple<std::string, std::string, int64_t>> slips;  // sat, sig, ms of week
  std::map<std::string, std::vector<int>> sats;                   // letter -> min median max few
};

PeerFigures PeerLoad(const std::string& path) {
  PeerFigures p;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string kind, sat, code, word;
    in >> kind;
    if (kind == "sig") {
      PeerSignal s;
      uint64_t slips = 0;
      std::string first;
      in >> sat >> code >> word >> slips >> word >> first;
      if (first != "-") {
        s.cnr.push_back(std::stod(first));
        for (int i = 0; i < 5; ++i) {
          double v = 0;
          in >> v;
          s.cnr.push_back(v);
        }
      }
      std::string mp;
      in >> word >> mp >> s.mpEpochs;
      if (mp != "-") s.mp = std::stod(mp);
      p.signals[{sat, code}] = s;
    } else if (kind == "slip") {
      double sow = 0;
      in >> sat >> code >> sow;
      p.slips.insert({sat, code, std::llround(sow * 1000)});
    } else if (kind == "sats") {
      std::string letter;
      in >> letter;
      std::vector<int> v(4);
      for (int& x : v) in >> x;
      p.sats[letter] = v;
    }
  }
  return p;
}

struct PeerCapture {
  const char* file;
  util::Time ref;
};

TEST(SignalPeer, SlipsCnrMultipathAndSatellitesAgree) {
  const std::vector<PeerCapture> captures = {
      {"20221213-010900.rtcm", util::Time::FromCivil(2022, 12, 13, 1, 9)},
      {"20190120_1956_rover.023", util::Time::FromCivil(2019, 1, 20, 19, 56)},
  };
  for (const PeerCapture& cap : captures) {
    SCOPED_TRACE(cap.file);
    const std::string data = std::string(RTCMSCOPE_TEST_DATA_DIR) + "/";
    const PeerFigures peer = PeerLoad(data + "peer/" + cap.file + ".rinex-quality.txt");
    ASSERT_FALSE(peer.signals.empty());

    testsupport::ScopedCapture quiet;
    SignalSection section;
    std::vector<std::tuple<std::string, std::string, int64_t, SlipReason, bool>> mine;
    section.SetSlipHook([&](const gnss::AnalysisEvent&, const SlipEvent& s) {
      mine.emplace_back(std::string(rtcm::MsmSatCode(s.sys, s.sat)),
                        std::string(rtcm::MsmSignalCode(s.sys, s.sig)), PeerSowMs(s.ms), s.reason,
                        s.phase);
    });
    auto ana = gnss::NewGnssRtcmAnalyzer("");
    ana->StartT = cap.ref;
    ana->WantReport = [](uint16_t) { return false; };
    ana->DecodeForEvents = true;
    ana->OnEvent = [&](const gnss::AnalysisEvent& e) { section.OnEvent(e); };
    const std::vector<uint8_t> bytes = PeerRead(data + cap.file);
    ana->InputBuf(bytes);
    ana->EndOfInput();

    // Slips: every one of the peer's is ours, but those it marks on a signal's
    // first epoch; ours beyond its are lock times too short for the time since
    // the last epoch, a rule the peer does not apply, or resets in a cell
    // without a phase.
    std::map<std::pair<std::string, std::string>, int64_t> firstMs;
    const SignalTracker& t = section.Tracker();
    for (const auto& s : t.Signals()) {
      firstMs[{std::string(rtcm::MsmSatCode(s->sys, s->sat)),
               std::string(rtcm::MsmSignalCode(s->sys, s->sig))}] = PeerSowMs(s->firstMs);
    }
    std::set<std::tuple<std::string, std::string, int64_t>> ours;
    for (const auto& [sat, sig, ms, reason, phase] : mine) {
      ours.insert({sat, sig, ms});
      // The peer writes no LLI where it writes no phase.
      if (!peer.slips.contains({sat, sig, ms}) && phase) {
        EXPECT_EQ(reason, SlipReason::kLockShort) << sat << " " << sig << " " << ms;
      }
    }
    size_t matched = 0;
    for (const auto& [sat, sig, ms] : peer.slips) {
      const auto first = firstMs.find({sat, sig});
      if (first != firstMs.end() && first->second == ms) continue;
      EXPECT_TRUE(ours.contains({sat, sig, ms})) << "peer slip " << sat << " " << sig << " " << ms;
      ++matched;
    }
    EXPECT_GT(matched, 0u);

    size_t cnrCompared = 0, mpCompared = 0;
    for (const auto& s : t.Signals()) {
      const std::string sat(rtcm::MsmSatCode(s->sys, s->sat));
      const std::string sig(rtcm::MsmSignalCode(s->sys, s->sig));
      const auto it = peer.signals.find({sat, sig});
      if (it == peer.signals.end() || s->epochs == 0) continue;
      const PeerSignal& p = it->second;
      if (!p.cnr.empty()) {
        const CnrHistogram& h = s->cnr;
        const double got[] = {*h.Min(),         *h.Quantile(0.1), *h.Quantile(0.5),
                              *h.Quantile(0.9), *h.Max(),         *h.Mean()};
        for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], p.cnr[i], 1e-4) << sat << sig << i;
        ++cnrCompared;
      }
      EXPECT_EQ(s->mp.Count(), p.mpEpochs) << sat << " " << sig;
      if (p.mp >= 0) {
        EXPECT_NEAR(s->mp.Rms(), p.mp, 0.001) << sat << " " << sig;
        ++mpCompared;
      }
    }
    EXPECT_GT(cnrCompared, 20u);
    EXPECT_GT(mpCompared, 10u);

    const std::map<rtcm::MsmSystem, std::string> letters = {
        {rtcm::MsmSystem::kGps, "G"},     {rtcm::MsmSystem::kGlonass, "R"},
        {rtcm::MsmSystem::kGalileo, "E"}, {rtcm::MsmSystem::kBeiDou, "C"},
        {rtcm::MsmSystem::kQzss, "J"},    {rtcm::MsmSystem::kNavic, "I"}};
    for (const auto& [sys, letter] : letters) {
      const auto it = peer.sats.find(letter);
      if (it == peer.sats.end()) continue;
      const std::array<uint64_t, 65> h = t.SystemOf(sys).SatsPerEpoch();
      uint64_t total = 0, seen = 0, few = 0;
      for (uint64_t n : h) total += n;
      int lo = -1, hi = 0, median = -1;
      for (int i = 0; i <= 64; ++i) {
        if (h[i] == 0) continue;
        if (lo < 0) lo = i;
        hi = i;
        seen += h[i];
        if (median < 0 && 2 * seen >= total) median = i;
        if (i < 5) few += h[i];
      }
      EXPECT_EQ((std::vector<int>{lo, median, hi, static_cast<int>(few)}), it->second) << letter;
    }
  }
}

}  // namespace
}  // namespace quality
