#include "rtcm/message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::BitWriter;

Bytes Payload(std::span<const uint8_t> frame) { return Bytes(frame.begin() + 3, frame.end() - 3); }

rtcm::Decoded DecodeBytes(const Bytes& payload) {
  rtcm::Decoded d;
  rtcm::Decode(payload, d);
  return d;
}

// The first payload of every type this layer decodes, from every capture.
std::map<uint16_t, Bytes> FirstOfEachType() {
  std::map<uint16_t, Bytes> first;
  for (const auto& e : std::filesystem::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    const Bytes data = testsupport::ReadAll(e.path().string());
    for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
      const int msg = testsupport::MsgNumber(f);
      if (msg > 0 && rtcm::Decodes(static_cast<uint16_t>(msg)) && !first.count(msg))
        first[static_cast<uint16_t>(msg)] = Payload(f);
    }
  }
  return first;
}

// Every message of these types in the real captures fills its fields exactly:
// none is short, none leaves whole bytes over.
// The shared capture set beside the repository is read too when it is there.
TEST(RtcmMessages, EveryRealMessageDecodesWhole) {
  namespace fs = std::filesystem;
  std::map<uint16_t, int> seen;
  std::vector<fs::path> files;
  const fs::path ours = RTCMSCOPE_TEST_DATA_DIR;
  const fs::path shared = ours / ".." / ".." / ".." / "shared" / "data" / "rtcm";
  for (const fs::path& dir : {ours, ours / "go-gnss-rtcm", shared, shared / "go-gnss-rtcm"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  }
  for (const fs::path& path : files) {
    if (!fs::is_regular_file(path) || path.extension() == ".md") continue;
    const Bytes data = testsupport::ReadAll(path.string());
    for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
      const int msg = testsupport::MsgNumber(f);
      if (msg <= 0 || !rtcm::Decodes(static_cast<uint16_t>(msg))) continue;
      const rtcm::Decoded d = DecodeBytes(Payload(f));
      EXPECT_FALSE(d.failure) << path.filename() << " message " << msg << " stopped at bit "
                              << d.failure->stoppedAtBit << " of " << d.failure->messageBits;
      EXPECT_FALSE(std::holds_alternative<std::monostate>(d.record)) << msg;
      ++seen[static_cast<uint16_t>(msg)];
    }
  }
  for (uint16_t m : {1001, 1002, 1003, 1004, 1009, 1010, 1011, 1012, 1013, 1019, 1020, 1029,
                     1032, 1041, 1042, 1044, 1045, 1046, 1230, 1057, 1058, 1059, 1060, 1063,
                     1064, 1065, 1066, 1240, 1241, 1242, 1243, 1258, 1259, 1260, 1261, 4076})
    EXPECT_GT(seen[m], 0) << "no capture holds " << m;
}

// The values a decoder gives from the fields it read, whatever happened later.
std::vector<double> ReadValues(const rtcm::Decoded& d) {
  std::vector<double> v;
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rtcm::LegacyObservations>) {
          for (size_t i = 0; i < r.sats_read; ++i) {
            v.push_back(r.L1Pseudorange(r.sats[i]));
            v.push_back(r.sats[i].l1_phr_minus_pr);
            v.push_back(r.sats[i].l2_phr_minus_l1_pr);
          }
        } else if constexpr (std::is_same_v<R, rtcm::SystemParameters>) {
          for (size_t i = 0; i < r.announced_read; ++i) v.push_back(r.announced[i].msg);
        } else if constexpr (std::is_same_v<R, rtcm::TextMessage>) {
          for (char c : r.text) v.push_back(c);
        } else if constexpr (std::is_same_v<R, rtcm::GloCodePhaseBias>) {
          for (size_t i = 0; i < 4; ++i)
            if ((r.mask >> (3 - i)) & 1u) v.push_back(r.bias[i]);
          if (d.failure) v.resize(d.failure->fieldsRead);
        } else if constexpr (std::is_same_v<R, rtcm::PhysicalStation>) {
          if (!d.failure || d.failure->fieldsRead > 0) v = {r.x, r.y, r.z};
        } else if constexpr (std::is_same_v<R, rtcm::MsmObservations>) {
          for (size_t i = 0; i < r.sats_read; ++i) v.push_back(r.sats[i].rough_mod);
          for (size_t i = 0; i < r.cells_read; ++i) {
            const rtcm::MsmCell& c = r.cells[i];
            v.insert(v.end(), {double(c.fine_pr), double(c.fine_phase), double(c.lock),
                               double(c.cnr), double(c.fine_rate)});
          }
        } else if constexpr (std::is_same_v<R, rtcm::SsrMessage>) {
          for (const auto& s : r.sats) {
            for (const auto& f : r.layout.Sat()) v.push_back(f.real ? s.*f.real : s.*f.integer);
            for (const auto& b : r.BiasesOf(s)) v.push_back(b.bias);
          }
        } else if constexpr (std::is_same_v<R, rtcm::ProprietaryMessage>) {
          v.push_back(r.msg);
        } else if constexpr (!std::is_same_v<R, std::monostate>) {
          const auto table = rtcm::FieldsOf(r);
          const size_t n = d.failure ? d.failure->fieldsRead : table.size();
          for (size_t i = 0; i < n; ++i)
            v.push_back(table[i].real ? r.*table[i].real : double(r.*table[i].integer));
        }
      },
      d.record);
  return v;
}

// A real message of each type cut short gives the fields before the cut as the
// whole message has them, and says where it stopped; one with bytes more
// gives everything, and says it is long unless they are zero.
TEST(RtcmMessages, ShortAndLongMessagesGiveWhatWasRead) {
  const std::map<uint16_t, Bytes> first = FirstOfEachType();
  ASSERT_EQ(first.size(), 36u + 29u);  // 19 types, SSR and proprietary, 29 MSM numbers
  for (const auto& [msg, payload] : first) {
    const rtcm::Decoded whole = DecodeBytes(payload);
    ASSERT_FALSE(whole.failure) << msg;
    if (std::holds_alternative<rtcm::ProprietaryMessage>(whole.record)) continue;  // no fields
    const std::vector<double> all = ReadValues(whole);
    for (size_t cut : {size_t{1}, size_t{2}, payload.size() / 2, payload.size() - 1}) {
      const Bytes part(payload.begin(), payload.end() - static_cast<std::ptrdiff_t>(cut));
      const rtcm::Decoded d = DecodeBytes(part);
      ASSERT_TRUE(d.failure) << msg << " cut by " << cut;
      EXPECT_EQ(d.failure->reason, rtcm::DecodeFailure::Reason::kShort) << msg;
      EXPECT_LE(d.failure->stoppedAtBit, part.size() * 8) << msg;
      EXPECT_EQ(d.failure->messageBits, part.size() * 8) << msg;
      const std::vector<double> got = ReadValues(d);
      ASSERT_LE(got.size(), all.size()) << msg;
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], all[i]) << msg << " value " << i;
    }
    // Zero bytes behind the fields are padding; anything else makes it long.
    Bytes padded = payload;
    padded.insert(padded.end(), 3, 0);
    const rtcm::Decoded z = DecodeBytes(padded);
    EXPECT_FALSE(z.failure) << msg;
    EXPECT_EQ(ReadValues(z), all) << msg;
    padded.back() = 1;
    const rtcm::Decoded l = DecodeBytes(padded);
    ASSERT_TRUE(l.failure) << msg;
    EXPECT_EQ(l.failure->reason, rtcm::DecodeFailure::Reason::kLong) << msg;
    EXPECT_EQ(ReadValues(l), all) << msg;
  }
  rtcm::Decoded none;
  rtcm::Decode(Bytes{0x3F}, none);
  ASSERT_TRUE(none.failure);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(none.record));
}

// Counts that promise more than the message holds: a short message with the
// entries that were there, never more than the count field can name.
TEST(RtcmMessages, CountsBeyondTheMessage) {
  BitWriter legacy;
  legacy.Put(1004, 12).Put(1, 12).Put(1000, 30).Put(0, 1).Put(31, 5).Put(0, 4);
  legacy.Put(7, 6).Put(0, 1).Put(100, 24).PutS(-5, 20).Put(1, 7).Put(70, 8).Put(180, 8);
  legacy.Put(0, 2).PutS(3, 14).PutS(4, 20).Put(2, 7).Put(160, 8);  // one satellite of 31
  BitWriter announce;
  announce.Put(1013, 12).Put(1, 12).Put(60000, 16).Put(100, 17).Put(31, 5).Put(18, 8);
  announce.Put(1004, 12).Put(1, 1).Put(10, 16);
  BitWriter text;
  text.Put(1029, 12).Put(1, 12).Put(60000, 16).Put(100, 17).Put(127, 7).Put(255, 8).PutBytes("ab");
  struct Case {
    const char* name;
    Bytes payload;
    uint16_t entries;
  } cases[] = {
      {"1004 with 31 satellites, 1 sent", legacy.Bytes(), 1},
      {"1013 announcing 31, 1 sent", announce.Bytes(), 1},
      {"1029 of 255 bytes, 2 sent", text.Bytes(), 2},
  };
  for (const Case& c : cases) {
    const rtcm::Decoded d = DecodeBytes(c.payload);
    ASSERT_TRUE(d.failure) << c.name;
    EXPECT_EQ(d.failure->reason, rtcm::DecodeFailure::Reason::kShort) << c.name;
    EXPECT_EQ(d.failure->fieldsRead, c.entries) << c.name;
  }
  const rtcm::Decoded oDecoded = DecodeBytes(legacy.Bytes());
  const auto& o = std::get<rtcm::LegacyObservations>(oDecoded.record);
  ASSERT_EQ(o.sats_read, 1u);
  EXPECT_EQ(o.sats[0].sat, 7u);
  EXPECT_DOUBLE_EQ(o.L1Pseudorange(o.sats[0]), 100 * 0.02 + 70 * 299792.458);
  EXPECT_DOUBLE_EQ(*o.L2Pseudorange(o.sats[0]), 100 * 0.02 + 70 * 299792.458 + 3 * 0.02);
  const rtcm::Decoded t = DecodeBytes(text.Bytes());
  EXPECT_EQ(std::get<rtcm::TextMessage>(t.record).text, "ab");
}

// Values of known encoding, negative ones and the invalid markers included,
// built field by field and read back.
TEST(RtcmMessages, BuiltMessagesReadBack) {
  BitWriter pos;  // 1032
  pos.Put(1032, 12).Put(4000, 12).Put(55, 12).Put(0, 6);
  pos.PutS(-12345678901, 38).PutS(26000000001, 38).PutS(-1, 38);
  const rtcm::Decoded pDecoded = DecodeBytes(pos.Bytes());
  const auto& p = std::get<rtcm::PhysicalStation>(pDecoded.record);
  EXPECT_EQ(p.station, 4000u);
  EXPECT_EQ(p.physical_station, 55u);
  EXPECT_DOUBLE_EQ(p.x, -1234567.8901);
  EXPECT_DOUBLE_EQ(p.y, 2600000.0001);
  EXPECT_DOUBLE_EQ(p.z, -0.0001);

  BitWriter bias;  // 1230: L1 P and L2 P only
  bias.Put(1230, 12).Put(9, 12).Put(1, 1).Put(0, 3).Put(0b0101, 4).PutS(-250, 16).PutS(32767, 16);
  const rtcm::Decoded bDecoded = DecodeBytes(bias.Bytes());
  const auto& b = std::get<rtcm::GloCodePhaseBias>(bDecoded.record);
  EXPECT_EQ(b.mask, 0b0101);
  EXPECT_EQ(b.bias[1], -250);
  EXPECT_EQ(b.bias[3], 32767);
  EXPECT_EQ(b.bias[0], 0);

  BitWriter text;  // 1029: two characters in five bytes
  text.Put(1029, 12).Put(9, 12).Put(59000, 16).Put(86399, 17).Put(2, 7).Put(5, 8);
  text.PutBytes("\xC3\xA9\xE2\x82\xAC");
  const rtcm::Decoded tDecoded = DecodeBytes(text.Bytes());
  const auto& t = std::get<rtcm::TextMessage>(tDecoded.record);
  EXPECT_EQ(t.text, "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(t.seconds_of_day, 86399u);

  BitWriter glo;  // 1012 with the invalid markers and channel -7
  glo.Put(1012, 12).Put(9, 12).Put(3600000, 27).Put(0, 1).Put(1, 5).Put(0, 4);
  glo.Put(24, 6).Put(1, 1).Put(0, 5).Put(1000, 25).PutS(-524288, 20).Put(5, 7).Put(3, 7);
  glo.Put(0, 8).Put(1, 2).PutS(-8192, 14).PutS(-524288, 20).Put(5, 7).Put(0, 8);
  const rtcm::Decoded oDecoded = DecodeBytes(glo.Bytes());
  const auto& o = std::get<rtcm::LegacyObservations>(oDecoded.record);
  ASSERT_EQ(o.sats_read, 1u);
  const rtcm::LegacySat& s = o.sats[0];
  EXPECT_DOUBLE_EQ(o.L1Pseudorange(s), 1000 * 0.02 + 3 * 599584.916);
  EXPECT_FALSE(o.L1PhaseRange(s));
  EXPECT_FALSE(o.L2Pseudorange(s));
  EXPECT_FALSE(o.L2PhaseRange(s));
  EXPECT_DOUBLE_EQ(*o.Frequency(s, 1), 1602e6 - 7 * 0.5625e6);
  EXPECT_STREQ(o.SignalCode(s, 1), "1P");
  EXPECT_STREQ(o.SignalCode(s, 2), "2P");
  // 01:00 Moscow time is 22:00:18 GPS time of the day before; near a Tuesday
  // noon that is Tuesday's 22:00:18 (10 h away), not Monday's (14 h).
  EXPECT_EQ(*o.GpsTow(2 * 86400000u + 43200000u), 2 * 86400000u + 79218000u);
  // Near Sunday 00:30 it is Saturday's, across the start of the week.
  EXPECT_EQ(*o.GpsTow(1800000u), 6 * 86400000u + 79218000u);
}

}  // namespace
