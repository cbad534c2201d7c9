// -rinex-nav on every capture with ephemerides against the RINEX navigation
// files convbin wrote from them (tests/data/README.md): the same records, each
// field as printed, apart from the differences the table below names.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"

namespace {

namespace fs = std::filesystem;

// Records by their first 23 columns (satellite and epoch), each a list of lines
// without trailing blanks.
std::map<std::string, std::vector<std::string>> NavRecords(const std::string& text) {
  std::map<std::string, std::vector<std::string>> recs;
  std::istringstream in(text);
  std::string line;
  bool body = false;
  std::vector<std::string>* cur = nullptr;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!body) {
      body = line.find("END OF HEADER") != std::string::npos;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] != ' ') cur = &recs[line.substr(0, 23)];
    if (cur) cur->push_back(line);
  }
  return recs;
}

// The broadcast without its date: lines 2 to 4 (orbit, or GLONASS's state).
std::string Orbit(const std::vector<std::string>& lines) {
  std::string o;
  for (size_t i = 1; i < lines.size() && i < 4; ++i) o += lines[i] + "\n";
  return o;
}

TEST(RinexNavPeer, RecordsEqualConvbinsFieldByField) {
  struct Capture {
    const char* file;
    const char* start;  // convbin's -tr
  } captures[] = {
      {"20190120_1956_rover.023", "2019-01-20 19:56:00"},
      {"20221213-010900.rtcm", "2022-12-13 01:09:00"},
      {"GMSD7_20121014.rtcm3", "2012-10-14 00:00:00"},
      {"pygpsdata-NTRIP-USCL00CHL0.log", "2024-03-15 16:00:00"},
      {"rtcm3.2.log", "2016-04-06 12:00:00"},
      {"sept.rtcm", "2018-01-02 00:00:00"},
      {"week-rollover-STR17.rtcm3", "2018-07-14 23:50:00"},
      {"week-rollover-STR24.rtcm3", "2018-07-14 23:50:00"},
  };
  const std::string dir = testsupport::MakeTempDir("rtcmscope-nav");
  std::map<char, int> compared;
  int datedApart = 0;
  for (const Capture& c : captures) {
    const std::string out = dir + "/" + c.file + ".rnx";
    const auto run = testsupport::RunTool({"-rtcmfile", testsupport::DataPath(c.file),
                                           "-rtcm-start", c.start, "-quiet", "-rinex-nav", out});
    ASSERT_EQ(run.status, 0) << c.file << run.err;
    const auto ours = NavRecords(testsupport::Slurp(out));
    const auto peer = NavRecords(testsupport::Slurp(
        testsupport::DataPath(std::string("peer/") + c.file + ".rtklib-nav.rnx")));
    std::set<std::string> matched;
    for (const auto& [key, want] : peer) {
      const std::string name = std::string(c.file) + ": " + key;
      // Its BeiDou ephemerides come as message 63, which only the peer reads.
      if (std::string(c.file) == "rtcm3.2.log" && key[0] == 'C') continue;
      auto it = ours.find(key);
      if (it == ours.end()) {
        // Dated by the peer away from the data (see below): the broadcast
        // itself must be ours.
        for (auto o = ours.begin(); o != ours.end(); ++o) {
          if (o->first.substr(0, 3) == key.substr(0, 3) && Orbit(o->second) == Orbit(want)) it = o;
        }
        ASSERT_NE(it, ours.end()) << name << ": no such broadcast of ours";
        EXPECT_EQ(std::string(c.file), "week-rollover-STR17.rtcm3") << name << " dated apart";
        ++datedApart;
        matched.insert(it->first);
        continue;
      }
      matched.insert(key);
      const std::vector<std::string>& got = it->second;
      // RINEX 3.05 gives GLONASS a fifth line (the peer writes 3.04).
      ASSERT_EQ(got.size(), want.size() + (key[0] == 'R' ? 1 : 0)) << name;
      for (size_t i = 0; i < want.size(); ++i) {
        std::string g = got[i];
        std::string w = want[i];
        // QZSS's fit-interval flag: the peer writes 0 for a flag of 1.
        if (key[0] == 'J' && i == 7) g.resize(23), w.resize(23);
        EXPECT_EQ(g, w) << name << " line " << i;
      }
      ++compared[key[0]];
    }
    EXPECT_EQ(matched.size(), ours.size()) << c.file << ": records the peer does not have";
  }
  for (char sys : {'G', 'R', 'E', 'C', 'J', 'I'}) EXPECT_GT(compared[sys], 0) << sys;
  // week-rollover-STR17.rtcm3 (a Saturday night into Sunday): convbin dates its
  // GPS and QZSS broadcasts a week, Galileo's two weeks and GLONASS's three
  // months after the data.
  EXPECT_EQ(datedApart, 31);
  fs::remove_all(dir);
}

}  // namespace
