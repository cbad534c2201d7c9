// The analyzer's events and the summary built from them, against the
// independent scanner, gpsd's gpsdecode and rtklib's convbin (fixtures in
// tests/data/peer, made with the commands in tests/data/README.md).
#include "observe/stream_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "gnss/analyzer.h"
#include "gnss/rtcm_testing.h"
#include "gnss/rtcm_time.h"
#include "support/capture_logger.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/test_paths.h"

namespace observe {
namespace {

using gnss::AnalysisEvent;
using gnss::EventKind;
using Bytes = std::vector<uint8_t>;

struct Seen {
  EventKind kind;
  uint64_t offset, length;
  int msgid = -1;
};

// Runs the analyzer over `data` in blocks of `block` bytes with no report, and
// keeps every event and a summary of them.
struct Analysis {
  std::vector<Seen> events;
  std::unique_ptr<StreamSummary> summary;
};

Analysis Analyze(const Bytes& data, size_t block,
                 util::Time ref = util::Time::FromCivil(2022, 12, 13)) {
  testsupport::ScopedCapture quiet;  // decoder fault lines of hostile bytes
  Analysis r;
  r.summary = std::make_unique<StreamSummary>();
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = ref;
  ana->WantReport = [](uint16_t) { return false; };
  ana->DecodeRecordsForEvents = true;  // as the run does for the summary
  ana->OnEvent = [&](const AnalysisEvent& e) {
    r.events.push_back({e.kind, e.offset, e.length, e.frame ? e.frame->msgid : -1});
    r.summary->OnEvent(e);
  };
  for (size_t i = 0; i < data.size(); i += block) {
    ana->InputBuf(std::span<const uint8_t>(data).subspan(i, std::min(block, data.size() - i)));
  }
  ana->EndOfInput();
  return r;
}

// The events against the scanner: good frames, CRC failures and the tail in the
// same places; frames, skipped runs and the tail tile the input in order; a
// skipped run ends only where something else begins.
void ExpectMatchesScanner(const Bytes& data, const Analysis& r, const std::string& what) {
  const testsupport::ScanCounts want = testsupport::ScanFrames(data);
  std::vector<uint64_t> frameOff, crcOff;
  std::vector<int> ids;
  uint64_t at = 0, skipped = 0, lastOffset = 0;
  bool tail = false;
  for (size_t k = 0; k < r.events.size(); ++k) {
    const Seen& e = r.events[k];
    EXPECT_GE(e.offset, lastOffset) << what << ": event " << k << " out of input order";
    lastOffset = e.offset;
    if (e.kind == EventKind::kCrcError) {
      crcOff.push_back(e.offset);
      continue;
    }
    EXPECT_EQ(e.offset, at) << what << ": gap or overlap at event " << k;
    EXPECT_GT(e.length, 0u) << what;
    at = e.offset + e.length;
    if (e.kind == EventKind::kFrame) {
      frameOff.push_back(e.offset);
      ids.push_back(e.msgid);
    } else if (e.kind == EventKind::kSkipped) {
      skipped += e.length;
      // What ends the run begins right after it.
      if (k + 1 < r.events.size()) {
        const Seen& n = r.events[k + 1];
        EXPECT_NE(n.kind, EventKind::kSkipped) << what;
        EXPECT_EQ(n.offset, at) << what;
      }
    } else {
      tail = true;
      EXPECT_EQ(e.offset, want.tail_offset) << what;
      EXPECT_EQ(e.length, want.tail_bytes) << what;
      EXPECT_EQ(k + 1, r.events.size()) << what << ": the tail is the last event";
    }
  }
  EXPECT_EQ(at, data.size()) << what << ": events end where the input ends";
  EXPECT_EQ(frameOff, std::vector<uint64_t>(want.good_offsets.begin(), want.good_offsets.end()))
      << what;
  EXPECT_EQ(ids, want.good_ids) << what;
  EXPECT_EQ(crcOff, std::vector<uint64_t>(want.crc_offsets.begin(), want.crc_offsets.end()))
      << what;
  EXPECT_EQ(tail, want.truncated) << what;
  EXPECT_EQ(skipped, want.skipped_bytes) << what;

  const StreamSummary::Totals& t = r.summary->totals();
  EXPECT_EQ(t.bytes, data.size()) << what;
  EXPECT_EQ(t.frames, want.good) << what;
  EXPECT_EQ(t.crcFailures, want.crc_fail) << what;
  EXPECT_EQ(t.skippedBytes, want.skipped_bytes) << what;
  EXPECT_EQ(t.truncated, want.truncated) << what;
  EXPECT_EQ(t.truncatedOffset, want.tail_offset) << what;
  EXPECT_EQ(t.truncatedBytes, want.tail_bytes) << what;
  std::map<int, uint64_t> counts;
  for (int id : want.good_ids) ++counts[id];
  for (const auto& [id, n] : counts) {
    const StreamSummary::MsgStats* m = r.summary->Msg(static_cast<uint16_t>(id));
    ASSERT_NE(m, nullptr) << what << " " << id;
    EXPECT_EQ(m->count, n) << what << " " << id;
  }
}

std::vector<std::string> SummaryCaptures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AnalysisEvents, RealCapturesMatchTheScannerInAnyBlockSplit) {
  const auto names = SummaryCaptures();
  ASSERT_GE(names.size(), 18u);
  for (const std::string& n : names) {
    const Bytes data = testsupport::ReadAll(testsupport::DataPath(n));
    for (size_t block : {size_t{4096}, size_t{61}}) {
      ExpectMatchesScanner(data, Analyze(data, block),
                           n + " in blocks of " + std::to_string(block));
    }
  }
}

using testsupport::MakeFrame;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Station1005(int staid) {
  testsupport::BitWriter w;
  w.Put(1005, 12).Put(staid, 12).Put(0, 6).Put(0xC, 4).PutS(-21487440000, 38);
  w.Put(0, 2).PutS(44266410000, 38).Put(0, 2).PutS(40446550000, 38);
  return w.Bytes();
}

TEST(AnalysisEvents, CraftedInputsMatchTheScanner) {
  const Bytes good = MakeFrame(Station1005(7));
  const Bytes bad = testsupport::FlipByte(good, good.size() - 1);
  // A candidate whose declared length holds a whole good frame and then fails.
  Bytes holder = {0xD3, 0x00, static_cast<uint8_t>(good.size() + 4)};
  holder.insert(holder.end(), good.begin(), good.end());
  holder.insert(holder.end(), {1, 2, 3, 4, 5, 6, 7});
  const Bytes cutLong = {0xD3, 0x01, 0x00, 0x40, 0x50};  // declares 262 bytes
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"garbage only", {1, 2, 3, 0xD3, 0x44, 5}},
      {"frame only", good},
      {"garbage, frame, garbage", Cat({{9, 9}, good, {8, 8, 8}})},
      {"bad CRC then frame", Cat({bad, good})},
      {"good frame inside a failed candidate", Cat({{0x55}, holder, good})},
      {"stray D3 before a frame", Cat({{0xD3}, good})},
      {"lone D3 at the end", Cat({good, {0xD3}})},
      {"D3 00 at the end", Cat({good, {0xD3, 0x00}})},
      {"frame cut short", Cat({good, Bytes(good.begin(), good.end() - 2)})},
      {"tail holding a good frame", Cat({cutLong, good})},
      {"tail holding a bad candidate", Cat({cutLong, bad, {0xD3, 0x00}})},
      {"two tails", Cat({cutLong, {1, 2}, cutLong})},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{1}, size_t{3}, size_t{4096}}) {
      ExpectMatchesScanner(c.data, Analyze(c.data, block), c.name);
    }
  }
}

// "count type" lines of a fixture.
std::map<int, uint64_t> ReadCounts(const std::string& path) {
  std::map<int, uint64_t> m;
  std::ifstream in(path);
  int id;
  uint64_t n;
  while (in >> id >> n) m[id] = n;
  return m;
}

TEST(StreamSummary, CountsPerMessageEqualGpsdecode) {
  int compared = 0;
  for (const std::string& n : SummaryCaptures()) {
    const std::string fixture = testsupport::DataPath("peer/" + n + ".gpsd-types.txt");
    if (!std::filesystem::exists(fixture)) continue;
    const std::map<int, uint64_t> peer = ReadCounts(fixture);
    ASSERT_FALSE(peer.empty()) << fixture;
    const Analysis r = Analyze(testsupport::ReadAll(testsupport::DataPath(n)), 4096);
    std::map<int, uint64_t> ours;
    for (int id = 0; id < 4096; ++id) {
      if (const auto* m = r.summary->Msg(static_cast<uint16_t>(id))) ours[id] = m->count;
    }
    EXPECT_EQ(ours, peer) << n;
    ++compared;
  }
  EXPECT_GE(compared, 17);
}

// GPS seconds of week of peer lines, as "333498.000", in ms.
uint32_t PeerTowMs(const std::string& t) {
  return static_cast<uint32_t>(std::llround(std::stod(t) * 1000));
}

TEST(StreamSummary, EpochsPerSystemEqualThePeerDecoders) {
  struct C {
    const char* capture;
    int64_t gloShiftMs;  // GLONASS times: our GPS - UTC of 18 s against the date's
  } cases[] = {
      {"20221213-010900.rtcm", 0}, {"trimble.rtcm", 0}, {"javad.rtcm", 0}, {"rtcm3.2.log", -1000}};
  const std::map<char, gnss::NaviSys> letters = {
      {'G', gnss::NaviSysGPS},    {'R', gnss::NaviSysGLONASS}, {'E', gnss::NaviSysGalileo},
      {'C', gnss::NaviSysBeiDou}, {'J', gnss::NaviSysQZSS},    {'S', gnss::NaviSysSBAS}};
  for (const C& c : cases) {
    std::map<gnss::NaviSys, std::set<uint32_t>> peer;
    std::ifstream in(testsupport::DataPath(std::string("peer/") + c.capture + ".rtklib.txt"));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string t, sat;
      ls >> t >> sat;
      if (const auto it = letters.find(sat[0]); it != letters.end()) {
        peer[it->second].insert(PeerTowMs(t));
      }
    }
    ASSERT_FALSE(peer.empty()) << c.capture;
    const Analysis r = Analyze(testsupport::ReadAll(testsupport::DataPath(c.capture)), 4096);
    for (const auto& [sys, l] : letters) {
      const StreamSummary::SystemStats& s = r.summary->System(sys);
      const std::set<uint32_t>& p = peer[sys];
      if (p.empty()) {
        EXPECT_EQ(s.epochs, 0u) << c.capture << " " << l;
        continue;
      }
      int64_t first = s.firstTow, last = s.lastTow;
      if (sys == gnss::NaviSysGLONASS) {
        first += c.gloShiftMs;
        last += c.gloShiftMs;
      }
      // The peer loses an epoch at either end of a capture (a cut epoch at the
      // end, and with it part of the first): count ours without those.
      uint64_t want = s.epochs;
      if (*p.begin() > first) --want;
      if (*p.rbegin() < last) --want;
      EXPECT_EQ(p.size(), want) << c.capture << " " << l << ": ours " << s.epochs << " from "
                                << first << " to " << last << ", peer " << *p.begin() << " to "
                                << *p.rbegin();
      EXPECT_LE(s.epochs - want, 2u);
    }
  }
}

// An MSM7 message of GPS satellite 5, signal 1C, at `towMs`.
Bytes Msm7At(uint32_t towMs, int staid = 0) {
  testsupport::BitWriter w;
  gnss::testing::MsmHead h;
  h.msgid = 1077;
  h.staid = staid;
  h.epoch = towMs;
  h.sats = {5};
  h.sigs = {2};
  h.cells = {1};
  gnss::testing::PutMsmHead(w, h);
  w.Put(70, 8).Put(0, 4).Put(512, 10).PutS(0, 14);                                // satellite
  w.PutS(100, 20).PutS(200, 24).Put(500, 10).Put(0, 1).Put(720, 10).PutS(0, 15);  // cell
  return MakeFrame(w.Bytes());
}

TEST(StreamSummary, IntervalsGapsAndTheCasterForm) {
  // 1005 before any MSM has no time; then 1077 every second with a 7 s gap,
  // and 1005 with the times of the MSM before it.
  const uint32_t t0 = 176962000;
  Bytes data = MakeFrame(Station1005(3));
  for (uint32_t s : {0u, 1u, 2u, 3u, 10u, 11u, 12u}) {
    data = Cat({data, Msm7At(t0 + s * 1000)});
    if (s % 2 == 1) data = Cat({data, MakeFrame(Station1005(3))});
  }
  const Analysis r = Analyze(data, 4096);
  const StreamSummary& sum = *r.summary;
  const StreamSummary::MsgStats* msm = sum.Msg(1077);
  ASSERT_NE(msm, nullptr);
  EXPECT_EQ(msm->count, 7u);
  EXPECT_EQ(msm->MedianMs(), 1000.0);
  EXPECT_EQ(msm->intervals.begin()->first, 1000);
  EXPECT_EQ(msm->Gaps(), 1u);
  EXPECT_EQ(msm->longestMs, 7000);
  const util::Time ref = util::Time::FromCivil(2022, 12, 13);
  const int64_t first = gnss::TOW2Time(ref, t0).sec * 1000;
  EXPECT_EQ(msm->firstMs, first);
  EXPECT_EQ(msm->longestAfterMs, first + 3000);
  const StreamSummary::MsgStats* st = sum.Msg(1005);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->count, 4u);
  EXPECT_EQ(st->timed, 3u);  // the first came before any MSM
  EXPECT_EQ(st->firstMs, first + 1000);
  EXPECT_EQ(st->MedianMs(), 5000.0);  // steps of 2 s and 8 s
  EXPECT_EQ(sum.Formats(), "1005(5),1077(1)");
  EXPECT_EQ(sum.Systems(), "GPS");
  EXPECT_EQ(sum.System(gnss::NaviSysGPS).epochs, 7u);
}

TEST(StreamSummary, StepsBackInTimeAreCountedInWords) {
  const uint32_t t0 = 176962000;
  struct C {
    std::vector<uint32_t> seconds;
    const char* says;
  } cases[] = {{{0, 1, 0}, " (1 step back in time)"}, {{0, 2, 1, 0}, " (2 steps back in time)"}};
  for (const C& c : cases) {
    Bytes data;
    for (uint32_t s : c.seconds) data = Cat({data, Msm7At(t0 + s * 1000)});
    const Analysis r = Analyze(data, 4096);
    std::string row;
    for (const std::string& l : r.summary->Lines()) {
      if (l.find("1077") != std::string::npos && l.find("back in time") != std::string::npos)
        row = l;
    }
    EXPECT_TRUE(row.ends_with(c.says)) << row;
  }
}

Bytes Texts(int msgid, int staid, const std::vector<std::string>& texts, int setup) {
  testsupport::BitWriter w;
  w.Put(msgid, 12).Put(staid, 12);
  for (size_t i = 0; i < texts.size(); ++i) {
    w.Put(texts[i].size(), 8).PutBytes(texts[i]);
    if (i == 0) w.Put(setup, 8);
  }
  return MakeFrame(w.Bytes());
}

Bytes Station1006(int staid, int heightTenthMm) {
  testsupport::BitWriter w;
  w.Put(1006, 12).Put(staid, 12).Put(0, 6).Put(0xC, 4).PutS(-21487440000, 38);
  w.Put(0, 2).PutS(44266410000, 38).Put(0, 2).PutS(40446550000, 38).Put(heightTenthMm, 16);
  return MakeFrame(w.Bytes());
}

TEST(StreamSummary, StationFieldsAndTheirChanges) {
  const std::string desc = "ANT,1 \"X\"";
  const Bytes data = Cat({
      Station1006(3, 15000),
      Texts(1033, 3, {desc, "A1", "RCV, Inc", "FW 1,a", ""}, 2),
      Msm7At(176962000, 3),
      Texts(1007, 3, {desc}, 2),
      Texts(1008, 3, {desc, "A2"}, 2),
      Texts(1033, 3, {desc, "A2", "RCV, Inc", "FW 2,b", "SN9"}, 2),
      Station1006(3, 15000),
  });
  const Analysis r = Analyze(data, 4096);
  const auto& stations = r.summary->Stations();
  ASSERT_EQ(stations.size(), 1u);
  const StreamSummary::Station& st = stations.at(3);
  using S = StreamSummary;
  EXPECT_EQ(st.messages, 7u);
  EXPECT_EQ(st.fields[S::kPosition].value, "-2148744.0000 4426641.0000 4044655.0000");
  EXPECT_EQ(st.fields[S::kAntennaHeight].value, "1.5000");
  EXPECT_EQ(st.fields[S::kAntennaDescriptor].value, desc);
  EXPECT_EQ(st.fields[S::kAntennaDescriptor].msgid, 1033);
  EXPECT_EQ(st.fields[S::kAntennaSetupId].value, "2");
  EXPECT_EQ(st.fields[S::kReceiverType].value, "RCV, Inc");
  EXPECT_EQ(st.fields[S::kReceiverFirmware].value, "FW 2,b");
  EXPECT_EQ(st.fields[S::kReceiverSerial].value, "SN9");
  // 1007 carries no serial and changes nothing; 1008 changes the antenna serial.
  ASSERT_EQ(st.changes.size(), 3u);
  EXPECT_EQ(st.changes[0].id, S::kAntennaSerial);
  EXPECT_EQ(st.changes[0].msgid, 1008);
  EXPECT_EQ(st.changes[0].before, "A1");
  EXPECT_EQ(st.changes[0].after, "A2");
  EXPECT_TRUE(st.changes[0].timed);
  EXPECT_EQ(st.changes[1].id, S::kReceiverFirmware);
  EXPECT_EQ(st.changes[2].id, S::kReceiverSerial);

  // Every text is quoted on its own, so a comma stays inside its field.
  std::string text;
  for (const std::string& l : r.summary->Lines()) text += l + "\n";
  EXPECT_NE(text.find("\"ANT,1 \\\"X\\\"\""), std::string::npos) << text;
  EXPECT_NE(text.find("receiver type       (1033)  \"RCV, Inc\""), std::string::npos) << text;
  EXPECT_NE(text.find("antenna height      (1006)  1.5000 m"), std::string::npos) << text;
  EXPECT_NE(text.find("receiver firmware \"FW 1,a\" -> \"FW 2,b\""), std::string::npos) << text;
}

// The lines of the decoded messages, made from built ones: what a 1013
// announces beside the intervals measured, changes of the 1230 biases, 1029
// texts counted once each (and only so many kept), the 1032 position.
TEST(StreamSummary, SystemMessages) {
  const uint32_t t0 = 176962000;
  testsupport::BitWriter announce;
  announce.Put(1013, 12).Put(7, 12).Put(59926, 16).Put(3600, 17).Put(2, 5).Put(18, 8);
  announce.Put(1077, 12).Put(1, 1).Put(10, 16).Put(1033, 12).Put(0, 1).Put(300, 16);
  const auto bias = [](int16_t l1) {
    testsupport::BitWriter w;
    w.Put(1230, 12).Put(7, 12).Put(1, 1).Put(0, 3).Put(0b1010, 4).PutS(l1, 16).PutS(-50, 16);
    return MakeFrame(w.Bytes());
  };
  const auto text = [](const std::string& t) {
    testsupport::BitWriter w;
    w.Put(1029, 12).Put(7, 12).Put(59926, 16).Put(3600, 17).Put(t.size(), 7).Put(t.size(), 8);
    w.PutBytes(t);
    return MakeFrame(w.Bytes());
  };
  testsupport::BitWriter pos;
  pos.Put(1032, 12).Put(7, 12).Put(8, 12).Put(0, 6);
  pos.PutS(-21487440000, 38).PutS(44266410000, 38).PutS(40446550000, 38);
  Bytes data = MakeFrame(announce.Bytes());
  for (uint32_t s : {0u, 1u, 2u, 3u}) data = Cat({data, Msm7At(t0 + s * 1000)});
  data = Cat({data, bias(100), bias(100), bias(-100), text("base \"A\""), text("base \"A\""),
              MakeFrame(pos.Bytes())});
  for (int i = 0; i < 25; ++i) data = Cat({data, text("t" + std::to_string(i))});
  const Analysis r = Analyze(data, 4096);
  std::string all;
  for (const std::string& l : r.summary->Lines()) all += l + "\n";
  for (const char* want : {
           "1013 of station 7: 1 message, leap seconds 18; announced against measured",
           "   msg  sync  announced  measured  count\n"
           "  1077     1        1.0     1.000      4\n"
           "  1033     0       30.0         -      0\n",
           "1230 of station 7: 3 messages, 1 change; aligned 1; 1C -2.00 m, 1P -, 2C -1.00 m, 2P "
           "-\n",
           "  7  2022-12-13 01:00:00  x2  \"base \\\"A\\\"\"\n",
           "  7  2022-12-13 01:00:00  x1  \"t0\"\n",
           "  6 more not shown\n",
           "1032 of station 7, physical station 8: 1 message, 0 changes; ECEF -2148744.0000 "
           "4426641.0000 4044655.0000 m; lat 39.",
       }) {
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  }
}

// Ephemerides of a real stream: satellites, issues of data and the health
// flags as the messages set them. Galileo E18 sends an E1-B health of 3 (it
// was not in service); the GLONASS messages set ln for satellites that were,
// so only Bn counts there.
TEST(StreamSummary, EphemeridesAndObservationMessages) {
  const Analysis r =
      Analyze(testsupport::ReadAll(testsupport::DataPath("week-rollover-STR24.rtcm3")), 4096,
              util::Time::FromCivil(2018, 7, 14));
  const auto& eph = r.summary->Ephemerides();
  ASSERT_TRUE(eph.count({'E', 18}));
  EXPECT_TRUE(eph.at({'E', 18}).unhealthy);
  size_t glo = 0;
  for (const auto& [key, s] : eph) {
    if (key.first != 'R') continue;
    ++glo;
    EXPECT_FALSE(s.unhealthy) << key.second;
  }
  EXPECT_EQ(glo, 11u);
  std::string all;
  for (const std::string& l : r.summary->Lines()) all += l + "\n";
  EXPECT_NE(all.find("  GAL   1045 1046           7  8              IODnav 6          E18\n"),
            std::string::npos)
      << all;

  const Analysis mixed =
      Analyze(testsupport::ReadAll(testsupport::DataPath("pygpsdata-NTRIP-USCL00CHL0.log")), 4096);
  all.clear();
  for (const std::string& l : mixed.summary->Lines()) all += l + "\n";
  EXPECT_NE(all.find("  GPS   1076 (MSM6) 1077 (MSM7)  1001 1002 1003 1004\n"), std::string::npos)
      << all;
  EXPECT_NE(all.find("  GAL   1096 (MSM6) 1097 (MSM7)  -\n"), std::string::npos) << all;
}

}  // namespace
}  // namespace observe