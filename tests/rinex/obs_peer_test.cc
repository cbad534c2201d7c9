// -rinex-obs on captures of MSM4 to MSM7 and legacy observables against the observations convbin
// decodes from them (tests/data/README.md, "Peer observation lines"): every
// code, phase and CNR of the peer in our file, at its epoch, to the printed
// digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"
#include "util/time.h"

namespace {

namespace fs = std::filesystem;

// (GPS seconds of week in ms, satellite, type "C1C") -> value.
using ObsValues = std::map<std::tuple<int64_t, std::string, std::string>, double>;

int64_t WeekMs(int y, int mo, int d, int h, int mi, double s) {
  const util::Time t = util::Time::FromCivil(y, mo, d, h, mi, 0);
  const int64_t since = t.sec - 315964800;  // GPS epoch
  return (since % 604800) * 1000 + std::llround(s * 1000);
}

ObsValues ReadObs(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::map<char, std::vector<std::string>> types;
  char sys = 0;
  while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    if (line.find("SYS / # / OBS TYPES") == std::string::npos) continue;
    if (line[0] != ' ') sys = line[0];
    std::istringstream t(line.substr(7, 53));
    for (std::string ty; t >> ty;) types[sys].push_back(ty);
  }
  ObsValues out;
  int64_t ms = 0;
  while (std::getline(in, line)) {
    if (line.starts_with(">")) {
      ms = WeekMs(std::atoi(line.substr(2, 4).c_str()), std::atoi(line.substr(7, 2).c_str()),
                  std::atoi(line.substr(10, 2).c_str()), std::atoi(line.substr(13, 2).c_str()),
                  std::atoi(line.substr(16, 2).c_str()), std::atof(line.substr(18, 11).c_str()));
      continue;
    }
    const std::string sat = line.substr(0, 3);
    const auto& ts = types[line[0]];
    for (size_t k = 0; k < ts.size(); ++k) {
      const size_t at = 3 + 16 * k;
      if (at + 14 > line.size()) break;
      const std::string f = line.substr(at, 14);
      if (f.find_first_not_of(' ') == std::string::npos) continue;
      out[{ms, sat, ts[k]}] = std::atof(f.c_str());
    }
  }
  return out;
}

TEST(RinexObsPeer, EveryPeerObservationIsInTheFile) {
  struct Capture {
    const char* file;
    const char* start;  // the date the peer's lines were made with
  } captures[] = {
      {"20221213-010900.rtcm", "2022-12-13 01:09:00"},  // MSM7, six systems and NavIC
      {"javad.rtcm", "2018-07-14 00:00:00"},
      {"pygpsdata-NTRIP.log", "2022-06-01 00:00:00"},  // MSM5
      {"trimble.rtcm", "2018-07-14 00:00:00"},
      // Legacy 1004/1012 alone, beside MSM7 of the same epochs, and a stream
      // that switches between legacy and MSM sources.
      {"1012_first.rtcm", "2018-07-14 00:00:00"},
      {"mixed-msm-legacy.rtcm", "2018-07-14 00:00:00"},
      {"switch-legacy-msm-legacy-msm.rtcm", "2018-05-23 13:00:00"},
      // 1001..1004 and 1009..1012 once each, MSM6/MSM7 of seven systems.
      {"pygpsdata-NTRIP-USCL00CHL0.log", "2024-03-15 16:00:00"},
      // Of 2016, when GPS time ran 17 s ahead of UTC: GLONASS epochs by that.
      {"rtcm3.2.log", "2016-04-06 20:00:00"},
      // Its GLONASS MSM send day of week 0 on a Monday: dated by the other systems' day.
      {"piksi-2Hz.rtcm3", "2018-07-14 00:00:00"},
  };
  const std::string dir = testsupport::MakeTempDir("rtcmscope-obs");
  for (const Capture& c : captures) {
    const std::string out = dir + "/" + c.file + ".rnx";
    const auto run = testsupport::RunTool({"-rtcmfile", testsupport::DataPath(c.file),
                                           "-rtcm-start", c.start, "-quiet", "-rinex-obs", out});
    ASSERT_EQ(run.status, 0) << c.file << run.err;
    const ObsValues ours = ReadObs(testsupport::Slurp(out));
    std::istringstream peer(
        testsupport::Slurp(testsupport::DataPath(std::string("peer/") + c.file + ".rtklib.txt")));
    int compared = 0, missing = 0;
    for (std::string line; std::getline(peer, line);) {
      std::istringstream l(line);
      double sow = 0;
      std::string sat, code;
      l >> sow >> sat >> code;
      const int64_t ms = std::llround(sow * 1000);
      for (std::string kv; l >> kv;) {
        const std::string type = kv.substr(0, 1) + code;
        const auto it = ours.find({ms, sat, type});
        if (kv.substr(2) == "-") {  // marked invalid: blank in the file too
          EXPECT_EQ(it, ours.end()) << c.file << ": " << line;
          continue;
        }
        if (it == ours.end()) {
          ++missing;
          ADD_FAILURE() << c.file << ": " << sow << " " << sat << " " << type << " missing";
          continue;
        }
        EXPECT_NEAR(it->second, std::atof(kv.c_str() + 2), 0.0011) << c.file << ": " << line;
        ++compared;
      }
      if (missing > 5) break;
    }
    EXPECT_GT(compared, 100) << c.file;
  }
  fs::remove_all(dir);
}

}  // namespace
