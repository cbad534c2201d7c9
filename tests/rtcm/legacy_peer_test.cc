// The legacy observables, 1013, 1029 and 1230 against gpsd's gpsdecode -j
// (tests/data/peer/*.gpsd-legacy.jsonl: the first ten messages of each type of
// a capture; tests/data/peer/README.md has the command). Where gpsd is known to
// read a field wrongly, the test says how and compares what it can.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "rtcm/message.h"
#include "support/rtcm_scan.h"

namespace {

using nlohmann::json;

// Our records of the capture's messages of these types, by type, in stream order.
std::map<int, std::vector<rtcm::Decoded>> OursByType(const std::string& capture) {
  const auto data = testsupport::ReadAll(capture);
  std::map<int, std::vector<rtcm::Decoded>> out;
  for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
    const int msg = testsupport::MsgNumber(f);
    if (msg <= 0 || !rtcm::Decodes(static_cast<uint16_t>(msg))) continue;
    rtcm::Decoded d;
    rtcm::Decode(f.subspan(3, f.size() - 6), d);
    out[msg].push_back(std::move(d));
  }
  return out;
}

// gpsd prints these with 2 and 4 decimals.
void ExpectNear(double ours, const json& peer, double tol, const std::string& what) {
  EXPECT_NEAR(ours, peer.get<double>(), tol) << what;
}

// gpsd's lock time indicator is eight bits that begin one bit early: its top
// bit is the last bit of the phase range field before it. The seven bits of
// the field itself must agree.
void ExpectLock(uint8_t ours, const json& peer, const std::string& what) {
  EXPECT_EQ(ours, peer.get<int>() & 0x7F) << what;
}

void CompareBand(const rtcm::LegacyObservations& o, const rtcm::LegacySat& s, const json& p,
                 int band, const std::string& what) {
  const bool l1 = band == 1;
  EXPECT_EQ(l1 ? s.l1_code : s.l2_code, p["ind"].get<int>()) << what;
  if (l1) {
    ExpectNear(s.l1_pr * 0.02, p["prange"], 0.0051, what + " prange");
  } else if (s.l2_pr_diff == rtcm::LegacySat::kL2PrDiffInvalid) {
    // gpsd gives GLONASS's invalid marker as 0, GPS's read unsigned.
    EXPECT_NEAR(p["prange"].get<double>(), o.Glonass() ? 0 : 163.84, 1e-9) << what << " prange";
  } else {
    // gpsd reads the 14-bit difference as unsigned: a negative one comes out
    // 2^14 * 0.02 m larger.
    const double peer = p["prange"].get<double>();
    const double ours = s.l2_pr_diff * 0.02 + (s.l2_pr_diff < 0 ? 327.68 : 0);
    EXPECT_NEAR(ours, peer, 0.0051) << what << " prange";
  }
  ExpectNear((l1 ? s.l1_phr_minus_pr : s.l2_phr_minus_l1_pr) * 0.0005, p["delta"], 0.00005,
             what + " delta");
  ExpectLock(l1 ? s.l1_lock : s.l2_lock, p["lockt"], what + " lockt");
  if (o.HasAmbiguity()) {
    if (l1) {
      EXPECT_EQ(s.l1_ambiguity, p["amb"].get<int>()) << what;
    }
    ExpectNear((l1 ? s.l1_cnr : s.l2_cnr) * 0.25, p["CNR"], 0.001, what + " CNR");
  }
}

// 1001, 1002, 1004, 1009, 1010, 1012. gpsd reads 1003 and 1011 with a
// satellite block of the wrong length (its second satellite of a 1003 is PRN
// 10 where the 1004 of the same epoch, with equal first-satellite fields, has
// PRN 3; a 1011 gives slots 32 and 57): those two are checked against their
// 1004/1012 twins below instead.
void CompareObservations(const rtcm::LegacyObservations& o, const json& p,
                         const std::string& what) {
  EXPECT_EQ(o.station, p["station_id"].get<int>()) << what;
  EXPECT_EQ(o.epoch_time, p["tow"].get<uint32_t>()) << what;
  EXPECT_EQ(o.sync == 1, p["sync"].get<std::string>() == "true") << what;
  EXPECT_EQ(o.smoothing == 1, p["smoothing"].get<std::string>() == "true") << what;
  EXPECT_EQ(std::to_string(o.smoothing_interval), p["interval"].get<std::string>()) << what;
  const json& sats = p["satellites"];
  ASSERT_EQ(sats.size(), o.sats_read) << what;
  for (size_t i = 0; i < o.sats_read; ++i) {
    const rtcm::LegacySat& s = o.sats[i];
    const json& ps = sats[i];
    const std::string w = what + " satellite " + std::to_string(i);
    EXPECT_EQ(s.sat, ps["ident"].get<int>()) << w;
    if (o.Glonass()) {
      // gpsd prints the channel as an unsigned 32-bit number.
      EXPECT_EQ(int{s.freq_channel_raw} - 7, static_cast<int32_t>(ps["channel"].get<uint32_t>()))
          << w;
    }
    if (o.HasL2()) {
      CompareBand(o, s, ps["L1"], 1, w + " L1");
      CompareBand(o, s, ps["L2"], 2, w + " L2");
    } else {
      CompareBand(o, s, ps, 1, w);
    }
  }
}

TEST(LegacyPeer, FieldsEqualGpsdecode) {
  const std::string dir = RTCMSCOPE_TEST_DATA_DIR;
  const std::string suffix = ".gpsd-legacy.jsonl";
  std::map<int, int> compared;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/peer")) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(suffix)) continue;
    const std::string capture = name.substr(0, name.size() - suffix.size());
    const auto ours = OursByType(dir + "/" + capture);
    std::map<int, size_t> next;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::smatch m = [&] {
        std::smatch r;
        std::regex_search(line, r, std::regex(R"re("type":(\d+))re"));
        return r;
      }();
      ASSERT_FALSE(m.empty()) << line;
      const int type = std::stoi(m[1]);
      const size_t k = next[type]++;
      ASSERT_LT(k, ours.at(type).size()) << capture << " " << type;
      const rtcm::Decoded& d = ours.at(type)[k];
      ASSERT_FALSE(d.failure) << capture << " " << type;
      const std::string what = capture + " " + std::to_string(type) + " #" + std::to_string(k);
      if (type == 1013) {
        // gpsd writes the announced messages as objects without keys: not
        // JSON, so read by pattern.
        const auto& p = std::get<rtcm::SystemParameters>(d.record);
        std::smatch h;
        ASSERT_TRUE(std::regex_search(
            line, h,
            std::regex(R"re("station_id":(\d+),"mjd":(\d+),"sec":(\d+),"leapsecs":(\d+))re")));
        EXPECT_EQ(p.station, std::stoi(h[1])) << what;
        EXPECT_EQ(p.mjd, std::stoul(h[2])) << what;
        EXPECT_EQ(p.seconds_of_day, std::stoul(h[3])) << what;
        EXPECT_EQ(p.leap_seconds, std::stoi(h[4])) << what;
        const std::regex item(R"re(\{"id":(\d+),"sync":"(\w+)","interval":(\d+)\})re");
        size_t i = 0;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), item);
             it != std::sregex_iterator(); ++it, ++i) {
          ASSERT_LT(i, p.announced_read) << what;
          EXPECT_EQ(p.announced[i].msg, std::stoi((*it)[1])) << what;
          EXPECT_EQ(p.announced[i].sync == 1, (*it)[2] == "true") << what;
          // gpsd gives the interval in the field's 0.1 s units.
          EXPECT_NEAR(p.announced[i].interval * 10, std::stod((*it)[3]), 1e-9) << what;
        }
        EXPECT_EQ(i, p.announced_read) << what;
        ++compared[type];
        continue;
      }
      const json p = json::parse(line, nullptr, false);
      if (type == 1003 || type == 1011) continue;  // see CompareObservations
      ASSERT_FALSE(p.is_discarded()) << what << ": " << line.substr(0, 200);
      if (type == 1029) {
        const auto& t = std::get<rtcm::TextMessage>(d.record);
        EXPECT_EQ(t.station, p["station_id"].get<int>()) << what;
        EXPECT_EQ(t.mjd, p["mjd"].get<uint32_t>()) << what;
        EXPECT_EQ(t.seconds_of_day, p["sec"].get<uint32_t>()) << what;
        EXPECT_EQ(t.characters, p["len"].get<int>()) << what;
        EXPECT_EQ(t.code_units, p["units"].get<int>()) << what;
        EXPECT_EQ(t.text, p["msg"].get<std::string>()) << what;
      } else if (type == 1230) {
        // gpsd gives the indicator; its one "l1_ca" is none of the bias fields
        // (57344 where all four are 0).
        const auto& b = std::get<rtcm::GloCodePhaseBias>(d.record);
        EXPECT_EQ(b.station, p["station_id"].get<int>()) << what;
        EXPECT_EQ(std::to_string(b.indicator), p["ind"].get<std::string>()) << what;
      } else {
        CompareObservations(std::get<rtcm::LegacyObservations>(d.record), p, what);
      }
      ++compared[type];
    }
  }
  for (int t : {1001, 1002, 1004, 1009, 1010, 1012, 1013, 1029, 1230})
    EXPECT_GT(compared[t], 0) << "nothing of " << t << " compared";
}

// 1003 and 1011 against the 1004 and 1012 of the same epoch in the same
// capture: one receiver's data in both, so every field they share is equal.
TEST(LegacyPeer, PartialMessagesEqualTheirFullTwins) {
  const auto ours =
      OursByType(std::string(RTCMSCOPE_TEST_DATA_DIR) + "/pygpsdata-NTRIP-USCL00CHL0.log");
  for (const auto& [part, full] :
       {std::pair{1003, 1004}, std::pair{1011, 1012}, std::pair{1009, 1012}}) {
    const auto& a = std::get<rtcm::LegacyObservations>(ours.at(part).at(0).record);
    const auto& b = std::get<rtcm::LegacyObservations>(ours.at(full).at(0).record);
    ASSERT_EQ(a.epoch_time, b.epoch_time) << part;
    ASSERT_EQ(a.sats_read, b.sats_read) << part;
    ASSERT_GT(a.sats_read, 5) << part;
    for (size_t i = 0; i < a.sats_read; ++i) {
      const rtcm::LegacySat& s = a.sats[i];
      const rtcm::LegacySat& t = b.sats[i];
      EXPECT_EQ(s.sat, t.sat) << part;
      EXPECT_EQ(s.freq_channel_raw, t.freq_channel_raw) << part;
      EXPECT_EQ(s.l1_pr, t.l1_pr) << part;
      EXPECT_EQ(s.l1_phr_minus_pr, t.l1_phr_minus_pr) << part;
      if (a.HasL2()) {
        EXPECT_EQ(s.l2_code, t.l2_code) << part;
        EXPECT_EQ(s.l2_pr_diff, t.l2_pr_diff) << part;
        EXPECT_EQ(s.l2_phr_minus_l1_pr, t.l2_phr_minus_l1_pr) << part;
      }
    }
  }
}

}  // namespace
