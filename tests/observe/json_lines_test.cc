// The JSON lines of real captures and crafted messages, read back with a real
// JSON parser: every line parses, the kinds agree with the independent scanner,
// the MSM cells agree with the peer decoder's observations (tests/data/peer),
// the station fields with gpsdecode's, and invalid values are null.
#include "observe/json_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "gnss/analyzer.h"
#include "gnss/rtcm_testing.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/temp_path.h"
#include "support/test_paths.h"
#include "util/platform.h"

namespace observe {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Runs the analyzer over `data` with no report and the JSON lines written to a
// scratch file; every line parsed.
std::vector<json> JsonOf(const Bytes& data, util::Time ref = util::Time::FromCivil(2022, 12, 13),
                         JsonLineWriter::FrameFilter filter = {}) {
  testsupport::ScopedCapture quiet;
  std::string path;
  const int fd = testsupport::MakeTempFile("rtcmscope-json", path);
  EXPECT_GE(fd, 0);
  {
    JsonLineWriter w(fd, "test output", ref, filter);
    auto ana = gnss::NewGnssRtcmAnalyzer("");
    ana->StartT = ref;
    ana->WantReport = [](uint16_t) { return false; };
    ana->DecodeForEvents = true;
    ana->OnEvent = [&](const gnss::AnalysisEvent& e) { w.OnEvent(e); };
    for (size_t i = 0; i < data.size(); i += 4096) {
      ana->InputBuf(
          std::span<const uint8_t>(data).subspan(i, std::min<size_t>(4096, data.size() - i)));
    }
    ana->EndOfInput();
    w.Finish();
    EXPECT_EQ(w.LostLines(), 0u);
  }
  util::CloseFd(fd);
  std::vector<json> lines;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_NO_THROW(lines.push_back(json::parse(line))) << line.substr(0, 300);
    }
  }  // closed first: Windows removes no open file
  std::filesystem::remove(path);
  return lines;
}

std::vector<std::string> Captures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    if (e.is_regular_file() && e.path().extension() != ".md")
      names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(JsonLines, EveryLineParsesAndTheKindsAgreeWithTheScanner) {
  const auto names = Captures();
  ASSERT_GE(names.size(), 18u);
  for (const std::string& n : names) {
    const Bytes data = testsupport::ReadAll(testsupport::DataPath(n));
    const auto want = testsupport::ScanFrames(data);
    const std::vector<json> lines = JsonOf(data);
    std::vector<size_t> frames, crcs;
    std::vector<int> ids;
    uint64_t skipped = 0, at = 0, truncated = 0;
    for (const json& j : lines) {
      ASSERT_EQ(j.at("v"), 1) << n;
      const std::string kind = j.at("kind");
      const uint64_t off = j.at("offset"), len = j.at("length");
      if (kind == "crc_error") {
        crcs.push_back(off);
        EXPECT_NE(j.at("crc_computed"), j.at("crc_received")) << n;
        continue;
      }
      EXPECT_EQ(off, at) << n << ": " << kind;  // frames, skipped runs and the tail tile the input
      at = off + len;
      if (kind == "frame") {
        frames.push_back(off);
        ids.push_back(j.at("msg"));
      } else if (kind == "skipped") {
        skipped += len;
      } else {
        ASSERT_EQ(kind, "truncated") << n;
        ++truncated;
        EXPECT_EQ(off, want.tail_offset) << n;
      }
    }
    EXPECT_EQ(at, data.size()) << n;
    EXPECT_EQ(frames, want.good_offsets) << n;
    EXPECT_EQ(ids, want.good_ids) << n;
    EXPECT_EQ(crcs, want.crc_offsets) << n;
    EXPECT_EQ(skipped, want.skipped_bytes) << n;
    EXPECT_EQ(truncated, want.truncated ? 1u : 0u) << n;
  }
}

// Our cells flattened to the peer's lines: "<GPS seconds of week> <SAT> <CODE>".
struct Cell {
  std::optional<double> c, l, s;
  bool gloSlotTable = false;  // GLONASS phase from the fixed slot table
};

std::string RinexSat(const std::string& sat) {
  // SBAS MSM satellite k is PRN 119 + k: S20 for k = 1.
  if (sat[0] == 'S') return "S" + std::to_string(std::stoi(sat.substr(1)) + 19);
  return sat;
}

std::optional<double> Opt(const json& v) {
  if (v.is_null()) return std::nullopt;
  return v.get<double>();
}

std::map<std::string, Cell> Flatten(const std::vector<json>& lines, int64_t gloShiftMs) {
  std::map<std::string, Cell> out;
  for (const json& j : lines) {
    if (j.at("kind") != "frame" || !j.contains("cells") || j.at("tow").is_null()) continue;
    const std::string gnss = j.at("gnss");
    int64_t tow = j.at("tow").get<int64_t>() + (gnss == "GLO" ? gloShiftMs : 0);
    if (tow < 0) tow += 604800000;
    std::map<std::string, int> ext;
    for (const json& s : j.at("sats"))
      ext[s.at("sat")] = s.contains("ext_info") ? s.at("ext_info").get<int>() : 99;
    char t[32];
    std::snprintf(t, sizeof t, "%lld.%03lld", static_cast<long long>(tow / 1000),
                  static_cast<long long>(tow % 1000));
    for (const json& c : j.at("cells")) {
      const std::string sat = c.at("sat");
      // A key the message does not carry reads as no value.
      const auto opt = [&c](const char* k) { return c.contains(k) ? Opt(c.at(k)) : std::nullopt; };
      Cell cell{opt("pr"), opt("cp"), opt("cnr")};
      cell.gloSlotTable = gnss == "GLO" && ext[sat] > 13;
      out[std::string(t) + " " + RinexSat(sat) + " " + c.at("sig").get<std::string>()] = cell;
    }
  }
  return out;
}

TEST(JsonLines, CellsAgreeWithThePeerDecoder) {
  constexpr double kTol = 0.0011;  // the peer prints 3 decimals
  struct C {
    const char* capture;
    int64_t gloShiftMs;
    int minCompared;
    util::Time ref = util::Time::FromCivil(2022, 12, 13);
  } cases[] = {{"20221213-010900.rtcm", 0, 10000},
               {"trimble.rtcm", 0, 7000},
               {"javad.rtcm", 0, 2900},
               {"rtcm3.2.log", -1000, 1800},
               // MSM5 of four systems.
               {"pygpsdata-NTRIP.log", 0, 300},
               // Its GLONASS day-of-week field is 0 on a Monday; the peer takes the
               // day from the GPS epochs.
               {"piksi-2Hz.rtcm3", 86400000, 900},
               // MSM6 of seven systems, MSM7, legacy 1004/1012.
               {"pygpsdata-NTRIP-USCL00CHL0.log", 0, 130, util::Time::FromCivil(2024, 3, 14)},
               // Legacy 1004/1012 only: GLONASS days placed near the reference.
               {"1012_first.rtcm", 0, 4600, util::Time::FromCivil(2018, 7, 10)}};
  for (const C& c : cases) {
    const auto ours = Flatten(JsonOf(testsupport::ReadAll(testsupport::DataPath(c.capture)), c.ref),
                              c.gloShiftMs);
    std::ifstream in(testsupport::DataPath(std::string("peer/") + c.capture + ".rtklib.txt"));
    std::string line;
    int compared = 0, slotTable = 0, navic = 0;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string t, sat, code, cs, lsv, ss;
      ls >> t >> sat >> code >> cs >> lsv >> ss;
      const auto it = ours.find(t + " " + sat + " " + code);
      if (it == ours.end()) {
        ADD_FAILURE() << c.capture << ": only in the peer: " << line;
        continue;
      }
      ++compared;
      navic += sat[0] == 'I';
      const auto field = [](const std::string& tok) -> std::optional<double> {
        const std::string v = tok.substr(tok.find('=') + 1);
        if (v == "-") return std::nullopt;
        return std::stod(v);
      };
      const Cell& o = it->second;
      if (const auto pc = field(cs)) {
        ASSERT_TRUE(o.c) << line;
        EXPECT_NEAR(*o.c, *pc, kTol) << line;
      }
      if (const auto ps = field(ss)) {
        ASSERT_TRUE(o.s) << line;
        EXPECT_NEAR(*o.s, *ps, kTol) << line;
      }
      if (const auto pl = field(lsv)) {
        ASSERT_TRUE(o.l) << line;
        if (o.gloSlotTable && std::abs(*o.l - *pl) > kTol) {
          ++slotTable;
          continue;
        }
        EXPECT_NEAR(*o.l, *pl, kTol) << line;
      }
    }
    EXPECT_GE(compared, c.minCompared) << c.capture;
    std::printf(
        "%s: %d peer lines compared (%d NavIC), %d GLONASS phases by the slot table left out\n",
        c.capture, compared, navic, slotTable);
  }
}

TEST(JsonLines, InvalidFinePseudorangesAreNull) {
  const auto lines =
      JsonOf(testsupport::ReadAll(testsupport::DataPath("beidou_invalid_fine_pseudorange.rtcm")));
  int nulls = 0, cells = 0;
  for (const json& j : lines) {
    if (!j.contains("cells")) continue;
    for (const json& c : j.at("cells")) {
      ++cells;
      if (c.at("fpr").is_null()) {
        ++nulls;
        EXPECT_TRUE(c.at("pr").is_null()) << c;
      } else {
        // The marker scaled as a value would sit 292.77 m off.
        EXPECT_GT(c.at("fpr").get<double>(), -292.7) << c;
      }
    }
  }
  EXPECT_GT(cells, 0);
  EXPECT_GT(nulls, 0);
  std::printf("%d of %d cells with an invalid fine pseudorange\n", nulls, cells);
}

// A gpsd-style station line from our JSON (see tests/data/README.md).
std::string Q(const std::string& s) {
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '\\' || ch == '"') q += '\\';
    q += ch;
  }
  return q + "\"";
}

TEST(JsonLines, StationFieldsEqualGpsdecode) {
  int files = 0, compared = 0;
  for (const std::string& n : Captures()) {
    const std::string fixture = testsupport::DataPath("peer/" + n + ".gpsd-station.txt");
    if (!std::filesystem::exists(fixture)) continue;
    ++files;
    std::ifstream in(fixture);
    std::string peer;
    for (const json& j : JsonOf(testsupport::ReadAll(testsupport::DataPath(n)))) {
      if (j.at("kind") != "frame") continue;
      const int id = j.at("msg");
      if (id != 1005 && id != 1006 && id != 1007 && id != 1008 && id != 1033) continue;
      ASSERT_TRUE(std::getline(in, peer)) << n;
      char head[200];
      if (id == 1005 || id == 1006) {
        std::snprintf(head, sizeof head, "%d STA=%d X=%.4f Y=%.4f Z=%.4f", id,
                      j.at("station").get<int>(), j.at("x").get<double>(), j.at("y").get<double>(),
                      j.at("z").get<double>());
        EXPECT_EQ(peer.substr(0, std::strlen(head)), head) << n;
        double lat = 0, lon = 0, h = 0, anth = 0;
        const int got = std::sscanf(peer.c_str() + peer.find(" LAT="),
                                    " LAT=%lf LON=%lf H=%lf ANTH=%lf", &lat, &lon, &h, &anth);
        EXPECT_NEAR(j.at("lat").get<double>(), lat, 2e-9) << n;
        EXPECT_NEAR(j.at("lon").get<double>(), lon, 2e-9) << n;
        EXPECT_NEAR(j.at("height").get<double>(), h, 2e-4) << n;
        if (id == 1006) {
          EXPECT_EQ(got, 4);
          EXPECT_NEAR(j.at("antenna_height").get<double>(), anth, 1e-9) << n;
        }
      } else {
        std::string want = std::to_string(id) +
                           " STA=" + std::to_string(j.at("station").get<int>()) +
                           " ANT=" + Q(j.at("antenna_descriptor")) +
                           " SETUP=" + std::to_string(j.at("antenna_setup_id").get<int>());
        if (id != 1007) want += " ANTSN=" + Q(j.at("antenna_serial"));
        if (id == 1033) {
          const std::string rcv = j.at("receiver_type");
          std::string fw = j.at("receiver_firmware");
          if (fw.size() > rcv.size()) fw.resize(rcv.size());  // gpsd's cut
          want += " RCV=" + Q(rcv) + " FW=" + Q(fw);
          EXPECT_EQ(j.at("counts").at("receiver_firmware"),
                    j.at("receiver_firmware").get<std::string>().size());
        }
        EXPECT_EQ(peer, want) << n;
      }
      ++compared;
    }
  }
  EXPECT_GE(files, 15);
  EXPECT_GE(compared, 2600);
}

Bytes Frame1033(const std::vector<std::string>& texts) {
  gnss::testing::BitWriter w;
  w.Put(1033, 12).Put(9, 12);
  for (size_t i = 0; i < texts.size(); ++i) {
    w.Put(texts[i].size(), 8).PutBytes(texts[i]);
    if (i == 0) w.Put(4, 8);
  }
  return gnss::testing::MakeFrame(w.Bytes());
}

TEST(JsonLines, TextsAreEscapedAndMadeSafe) {
  const std::string desc = "ANT,\"1\" \\ x";
  const std::string ctrl = std::string("a\tb\nc") + '\x01' + '\x7f';
  const std::string bad = "ok\xFF\xC3\xA9\xE2\x82";  // invalid byte, é, a cut sequence
  const auto lines = JsonOf(Frame1033({desc, "SN,2", ctrl, bad, "RS"}));
  ASSERT_EQ(lines.size(), 1u);
  const json& j = lines[0];
  EXPECT_EQ(j.at("antenna_descriptor"), desc);
  EXPECT_EQ(j.at("antenna_setup_id"), 4);
  EXPECT_EQ(j.at("antenna_serial"), "SN,2");
  EXPECT_EQ(j.at("receiver_type"), ctrl);
  EXPECT_EQ(j.at("receiver_firmware"), "ok\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(j.at("receiver_serial"), "RS");
  EXPECT_EQ(j.at("counts"), json::parse(R"({"antenna_descriptor":11,"antenna_serial":4,
      "receiver_type":7,"receiver_firmware":7,"receiver_serial":2})"));
}

TEST(JsonLines, FiltersHoldBackFramesOnly) {
  const Bytes data = testsupport::ReadAll(testsupport::DataPath("pygpsdata-MIXED-RTCM3BADCRC.log"));
  const auto all = JsonOf(data);
  const auto some = JsonOf(data, util::Time::FromCivil(2022, 12, 13),
                           [](const gnss::FrameInfo& f) { return f.msgid == 1077; });
  std::map<std::string, int> kindsAll, kindsSome;
  for (const json& j : all) ++kindsAll[j.at("kind")];
  for (const json& j : some) {
    ++kindsSome[j.at("kind")];
    if (j.at("kind") == "frame") {
      EXPECT_EQ(j.at("msg"), 1077);
    }
  }
  EXPECT_EQ(kindsSome["frame"], 1);
  EXPECT_GT(kindsAll["frame"], 1);
  EXPECT_EQ(kindsSome["crc_error"], kindsAll["crc_error"]);
  EXPECT_EQ(kindsSome["skipped"], kindsAll["skipped"]);
  EXPECT_EQ(kindsAll["crc_error"], 1);
}

// The records of the rtcm layer in JSON: an ephemeris carries every field of its
// table with the decoded value; legacy observations carry their epoch and
// MSM-like cells whose full pseudoranges and phases follow from the fields.
// The keys of an MSM cell are the fields its MSM number carries, as the JSON
// documentation lists them; GLONASS cells add their channel and its source.
TEST(JsonLines, MsmCellKeysFollowTheMsmNumber) {
  using Keys = std::set<std::string>;
  const Keys base = {"sat", "sig"};
  const auto with = [&base](std::initializer_list<const char*> more) {
    Keys k = base;
    k.insert(more.begin(), more.end());
    return k;
  };
  const std::map<int, Keys> want = {
      {1, with({"pr", "fpr"})},
      {2, with({"cp", "fcp", "lock", "half"})},
      {3, with({"pr", "cp", "fpr", "fcp", "lock", "half"})},
      {4, with({"pr", "cp", "fpr", "fcp", "lock", "half", "cnr"})},
      {5, with({"pr", "cp", "fpr", "fcp", "lock", "half", "cnr", "rate"})},
      {6, with({"pr", "cp", "fpr", "fcp", "lock", "half", "cnr"})},
      {7, with({"pr", "cp", "fpr", "fcp", "lock", "half", "cnr", "rate"})},
  };
  std::map<int, int> seen;
  for (const char* capture : {"1071_frame.bin", "1072_frame.bin", "1073_frame.bin",
                              "1074_frame.bin", "pygpsdata-NTRIP.log", "1076_frame.bin",
                              "pygpsdata-NTRIP-USCL00CHL0.log", "20221213-010900.rtcm"}) {
    for (const json& j : JsonOf(testsupport::ReadAll(testsupport::DataPath(capture)))) {
      if (j.at("kind") != "frame" || !j.contains("msm")) continue;
      const int msm = j.at("msm");
      const bool glo = j.at("gnss") == "GLO";
      EXPECT_FALSE(j.contains("payload")) << capture;
      for (const json& c : j.at("cells")) {
        Keys got;
        for (const auto& [k, v] : c.items()) got.insert(k);
        Keys w = want.at(msm);
        if (glo) w.insert({"fcn", "fcn_from"});
        if (c.at("sig") == "") w.insert("sig_id");
        ASSERT_EQ(got, w) << capture << " MSM" << msm << " " << c.dump();
        ++seen[msm];
      }
    }
  }
  for (int msm = 1; msm <= 7; ++msm) EXPECT_GT(seen[msm], 0) << "no MSM" << msm << " cell";
}

TEST(JsonLines, EphemeridesAndLegacyObservations) {
  const Bytes data = testsupport::ReadAll(testsupport::DataPath("pygpsdata-NTRIP-USCL00CHL0.log"));
  std::map<int, json> first;
  for (const json& j : JsonOf(data, util::Time::FromCivil(2024, 3, 14))) {
    if (j.at("kind") == "frame" && !first.count(j.at("msg"))) first[j.at("msg")] = j;
  }
  for (int msg : {1019, 1020, 1042, 1045, 1046}) {
    ASSERT_TRUE(first.count(msg)) << msg;
    const json& e = first[msg];
    EXPECT_FALSE(e.contains("decode_error")) << msg;
    EXPECT_TRUE(e.contains("payload")) << msg;  // as before
    EXPECT_EQ(e.at("sat").get<std::string>().size(), 3u) << msg;
    EXPECT_TRUE(e.at("sat_id").is_number_integer()) << msg;
    EXPECT_EQ(e.contains("week"), msg != 1020) << msg;
  }
  // Values as the message sends them, scaled (the peer tests check them all).
  EXPECT_EQ(first[1019].at("sat"), "G02");
  EXPECT_EQ(first[1019].at("iode"), 185);
  EXPECT_DOUBLE_EQ(first[1019].at("sqrt_a").get<double>(), 5153.713861465454);
  EXPECT_DOUBLE_EQ(first[1020].at("pos_x").get<double>(), 19637.81884765625);
  EXPECT_EQ(first[1020].at("freq_channel"), -2);

  const json& gps = first[1004];
  EXPECT_EQ(gps.at("gnss"), "GPS");
  EXPECT_EQ(gps.at("tow"), 318945000);
  EXPECT_EQ(gps.at("epoch"), "2024-03-13T16:35:45.000");
  const json& sat = gps.at("sats").at(0);
  const json& l1 = gps.at("cells").at(0);
  const json& l2 = gps.at("cells").at(1);
  ASSERT_EQ(gps.at("cells").size(), 2 * gps.at("sats").size());
  EXPECT_EQ(l1.at("sat"), "G02");
  EXPECT_EQ(l1.at("sig"), "1C");
  EXPECT_EQ(l2.at("sig"), "2W");  // code indicator 3: correlated P/Y
  const double pr = sat.at("l1_pr").get<double>() + 75 * 299792.458;
  EXPECT_NEAR(l1.at("pr").get<double>(), pr, 1e-4);
  EXPECT_NEAR(l1.at("cp").get<double>(), (pr - 30.8545) / (299792458.0 / 1575.42e6), 1e-4);
  EXPECT_NEAR(l2.at("pr").get<double>(), pr + 8.34, 1e-4);
  EXPECT_NEAR(l2.at("cp").get<double>(), (pr - 44.145) / (299792458.0 / 1227.60e6), 1e-4);
  EXPECT_EQ(l1.at("cnr"), 43.0);
  EXPECT_EQ(l2.at("lock"), 127);

  // GLONASS: the day from the last MSM's time, the wavelength from the channel.
  const json& glo = first[1012];
  EXPECT_EQ(glo.at("epoch_time"), 70527000);  // 19:35:27 Moscow = 16:35:45 GPS
  EXPECT_EQ(glo.at("tow"), 318945000);
  const json& r = glo.at("cells").at(0);
  EXPECT_EQ(r.at("sat"), "R01");
  EXPECT_EQ(r.at("fcn"), 1);
  const double rpr = 272788.02 + 37 * 599584.916;
  EXPECT_NEAR(r.at("pr").get<double>(), rpr, 1e-4);
  EXPECT_NEAR(r.at("cp").get<double>(), (rpr + 11.905) / (299792458.0 / (1602e6 + 0.5625e6)), 1e-4);

  // 1001, 1003, 1009, 1011 carry no CNR.
  EXPECT_TRUE(first[1001].at("cells").at(0).at("cnr").is_null());
  EXPECT_EQ(first[1013].at("leap_seconds"), 18);
  EXPECT_EQ(first[1029].at("text"), "Unknown");
  EXPECT_EQ(first[1230].at("biases").size(), 4u);
}

// SSR in the units of the format's steps (0.1 mm as 4 decimals, not as the
// nearest double's 17 digits), biases with their signal codes, IGS subtypes
// without a satellite list of ours as header and payload, URA in metres
// (null where undefined), and the holders of proprietary numbers.
TEST(JsonLines, SsrAndProprietaryMessages) {
  std::map<std::string, json> first;  // by "msg/subtype"
  for (const char* file :
       {"pygpsdata-1240-1264.log", "pygpsdata-NTRIP-4076.log", "pygpsdata-MIXED-RTCM3BADCRC.log"}) {
    for (const json& j : JsonOf(testsupport::ReadAll(testsupport::DataPath(file)))) {
      if (j.at("kind") != "frame") continue;
      EXPECT_FALSE(j.contains("decode_error")) << j.dump().substr(0, 300);
      const std::string key =
          std::to_string(j.at("msg").get<int>()) + "/" + std::to_string(j.value("igs_subtype", 0));
      if (first.count(key)) continue;
      first[key] = j;
    }
  }
  const json& gal = first.at("1243/0");
  EXPECT_EQ(gal.at("ssr"), "combined");
  EXPECT_EQ(gal.at("gnss"), "GAL");
  EXPECT_EQ(gal.at("update_interval_s"), 5);
  EXPECT_EQ(gal.at("sats").size(), 25u);
  const json& e02 = gal.at("sats").at(0);
  EXPECT_EQ(e02.at("sat"), "E02");
  EXPECT_EQ(e02.at("iodnav"), 55);
  // Printed with the step's decimals, the number reads back as the decimal
  // value itself: -6676 steps of 0.1 mm in the nearest double print as
  // -0.6676000000000001.
  EXPECT_EQ(first.at("1240/0").at("sats").at(0).at("radial").get<double>(), -0.6676);
  EXPECT_TRUE(first.at("1243/0").contains("payload"));

  const json& bias = first.at("4076/25").at("sats").at(0).at("biases");
  ASSERT_EQ(bias.size(), 3u);
  EXPECT_EQ(bias.at(2).at("sig"), "2W");
  EXPECT_EQ(bias.at(2).at("signal"), 11);
  EXPECT_DOUBLE_EQ(bias.at(2).at("bias").get<double>(), -6.37);

  const json& vtec = first.at("4076/201");
  EXPECT_EQ(vtec.at("ssr"), "other");
  EXPECT_FALSE(vtec.contains("sats"));
  EXPECT_FALSE(vtec.contains("gnss"));
  EXPECT_EQ(vtec.at("update_interval_s"), 60);
  EXPECT_TRUE(vtec.contains("payload"));

  EXPECT_EQ(first.at("4072/0").at("company"), "u-blox");
  EXPECT_EQ(first.at("1264/0").count("ssr"), 0u);  // not one of ours

  testsupport::BitWriter ura;
  ura.Put(1061, 12).Put(1, 20).Put(0, 4).Put(0, 1).Put(0, 4).Put(0, 16).Put(0, 4).Put(2, 6);
  ura.Put(1, 6).Put(0, 6).Put(2, 6).Put(0b010101, 6);
  const std::vector<json> u = JsonOf(testsupport::MakeFrame(ura.Bytes()));
  ASSERT_EQ(u.size(), 1u);
  EXPECT_TRUE(u[0].at("sats").at(0).at("ura_m").is_null());
  EXPECT_DOUBLE_EQ(u[0].at("sats").at(1).at("ura_m").get<double>(), 0.01925);
}

}  // namespace
}  // namespace observe
