#include "report/decoded_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gnss/analyzer.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"

namespace {

using Lines = std::vector<gnss::GnssRtcmAnalyzer::DecodedLine>;
const util::Time kRef = util::Time::FromCivil(2024, 3, 14);

rtcm::Decoded DecodeFirst(const std::string& file, int msg) {
  const std::vector<uint8_t> data = testsupport::ReadAll(testsupport::DataPath(file));
  rtcm::Decoded d;
  for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
    if (testsupport::MsgNumber(f) != msg) continue;
    rtcm::Decode(f.subspan(3, f.size() - 6), d);
    break;
  }
  return d;
}

// One signal's columns of a details line, cut at the widths of the MSM
// details: code, tab, pseudorange and its fine part, phase and its fine part
// (14 each), lock, half-cycle and CNR (10 each).
struct Columns {
  std::string code, pr, finePr, cp, fineCp, lock, half, cnr;
};

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

std::vector<Columns> CutSignals(const std::string& satLine) {
  std::vector<Columns> out;
  // "G02\tRoughR <value>\t" first.
  size_t p = satLine.find('\t', satLine.find('\t') + 1);
  if (p == std::string::npos) return out;
  ++p;
  while (p + 2 < satLine.size()) {
    const size_t tab = satLine.find('\t', p);
    if (tab == std::string::npos) break;
    Columns c;
    c.code = satLine.substr(p, tab - p);
    size_t q = tab + 1;
    for (std::string* col : {&c.pr, &c.finePr, &c.cp, &c.fineCp}) {
      *col = Trim(satLine.substr(q, 14));
      q += 14;
    }
    for (std::string* col : {&c.lock, &c.half, &c.cnr}) {
      *col = Trim(satLine.substr(q, 10));
      q += 10;
    }
    out.push_back(c);
    p = q;
  }
  return out;
}

// The legacy details read with the MSM details' column widths: every value in
// its column, the fine parts and the half-cycle indicator (which the legacy
// messages do not carry) blank.
TEST(DecodedLines, LegacyObservablesInTheMsmColumns) {
  const rtcm::Decoded d = DecodeFirst("pygpsdata-NTRIP-USCL00CHL0.log", 1004);
  const auto& o = std::get<rtcm::LegacyObservations>(d.record);
  Lines lines;
  ASSERT_TRUE(report::DecodedLines(d, 1004, kRef, 318945000, lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, gnss::kPrintMain);
  EXPECT_EQ(lines[0].text,
            "msgid:1004, t:2024-03-13 16:35:45, staid:0, epoch_time:318945000, sync:1, nsat:11, "
            "smoothing:0/0");
  EXPECT_EQ(lines[1].level, gnss::kPrintDetail);
  const std::vector<std::string> sats = testsupport::SplitLines(lines[1].text);
  ASSERT_EQ(sats.size(), 1u + o.sats_read);
  EXPECT_EQ(sats[0], "details:");
  EXPECT_TRUE(sats[1].starts_with("G02\tRoughR \t")) << sats[1];
  const std::vector<Columns> g02 = CutSignals(sats[1]);
  ASSERT_EQ(g02.size(), 2u);
  const rtcm::LegacySat& s = o.sats[0];
  EXPECT_EQ(g02[0].code, "1C");
  EXPECT_NEAR(std::strtod(g02[0].pr.c_str(), nullptr), o.L1Pseudorange(s), 0.0005);
  EXPECT_NEAR(std::strtod(g02[0].cp.c_str(), nullptr), *o.L1PhaseRange(s) * 1575.42e6 / 299792458.0,
              0.0005);
  EXPECT_EQ(g02[0].finePr, "");
  EXPECT_EQ(g02[0].fineCp, "");
  EXPECT_EQ(g02[0].lock, "127");
  EXPECT_EQ(g02[0].half, "");
  EXPECT_EQ(g02[0].cnr, "43.00");
  EXPECT_EQ(g02[1].code, "2W");
  EXPECT_NEAR(std::strtod(g02[1].pr.c_str(), nullptr), *o.L2Pseudorange(s), 0.0005);
  EXPECT_EQ(g02[1].cnr, "31.25");

  // 1001 sends no CNR: the column stays blank.
  const rtcm::Decoded l1 = DecodeFirst("pygpsdata-NTRIP-USCL00CHL0.log", 1001);
  Lines l1Lines;
  ASSERT_TRUE(report::DecodedLines(l1, 1001, kRef, 318945000, l1Lines));
  const std::vector<Columns> c = CutSignals(testsupport::SplitLines(l1Lines[1].text).at(1));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].cnr, "");
  EXPECT_NE(c[0].pr, "");
}

// The MSM details of the hand-checked report, cut the same way, give the same
// columns: the layout the legacy lines follow is the one the report has.
TEST(DecodedLines, TheColumnsAreThoseOfTheMsmDetails) {
  const std::string report =
      testsupport::Slurp(testsupport::DataPath("expected/msm7_five_systems_1005_1033.txt"));
  std::string g;
  for (const std::string& l : testsupport::SplitLines(report)) {
    if (l.starts_with("G") && l.find("\tRoughR ") == 3) {
      g = l;
      break;
    }
  }
  ASSERT_FALSE(g.empty());
  const std::vector<Columns> c = CutSignals(g);
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0].code, "1C");
  EXPECT_GT(std::strtod(c[0].pr.c_str(), nullptr), 1.9e7) << g;
  EXPECT_TRUE(c[0].finePr.starts_with("(") && c[0].finePr.ends_with(")")) << g;
  EXPECT_GT(std::strtod(c[0].cp.c_str(), nullptr), 1e8) << g;
  EXPECT_TRUE(c[0].fineCp.starts_with("(") && c[0].fineCp.ends_with(")")) << g;
  EXPECT_NE(c[0].lock, "");
  EXPECT_NE(c[0].half, "");
  EXPECT_NE(c[0].cnr, "");
}

TEST(DecodedLines, SsrProprietaryAndWhatKeepsItsUnsupportedLine) {
  // SSR: a main line with the header, then a line per satellite.
  const rtcm::Decoded ssr = DecodeFirst("pygpsdata-NTRIP-4076.log", 4076);
  Lines lines;
  ASSERT_TRUE(report::DecodedLines(ssr, 4076, kRef, 0, lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].text.find(", ssr:combined, gnss:GPS, igs_version:3, igs_subtype:23, "),
            std::string::npos)
      << lines[0].text;
  const std::vector<std::string> sats = testsupport::SplitLines(lines[1].text);
  EXPECT_EQ(sats.size(), 1u + 28u);
  EXPECT_EQ(sats.at(1),
            "G02\tiod:68\tradial:-0.4242\talong:0.9264\tcross:-0.0616\tdot_radial:-0.000125\t"
            "dot_along:-0.000396\tdot_cross:-0.000196\tc0:-0.1775\tc1:0.000000\tc2:0.00000000");

  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    bool lines;
    const char* tail;  // of the main line
  } cases[] = {
      {"proprietary, known holder", testsupport::BitWriter().Put(4072, 12).Put(0, 12).Bytes(), true,
       ", proprietary, company:u-blox"},
      {"proprietary, no known holder", testsupport::BitWriter().Put(4010, 12).Put(0, 12).Bytes(),
       true, ", proprietary"},
      {"a message cut short", testsupport::BitWriter().Put(1019, 12).Put(5, 12).Bytes(), false, ""},
      {"a number without a record", testsupport::BitWriter().Put(1071, 12).Put(0, 12).Bytes(),
       false, ""},
  };
  for (const Case& c : cases) {
    rtcm::Decoded d;
    rtcm::Decode(c.payload, d);
    Lines out;
    EXPECT_EQ(report::DecodedLines(d, rtcm::MessageNumber(c.payload), kRef, 0, out), c.lines)
        << c.name;
    if (!c.lines) continue;
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_TRUE(out[0].text.ends_with(c.tail)) << c.name << ": " << out[0].text;
  }
}

}  // namespace
