#include "rtcm/ssr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtcm/message.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"

namespace {

using testsupport::BitWriter;
using Named = std::vector<std::pair<const char*, double>>;

rtcm::Decoded SsrDecode(const std::vector<uint8_t>& payload) {
  rtcm::Decoded d;
  rtcm::Decode(payload, d);
  return d;
}

// The `nth` payload of message `msg` (and IGS subtype, for 4076) in a capture.
std::vector<uint8_t> SsrPayloadOf(const std::string& file, int msg, int subtype, int nth) {
  const std::vector<uint8_t> data = testsupport::ReadAll(testsupport::DataPath(file));
  for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
    if (testsupport::MsgNumber(f) != msg) continue;
    const std::vector<uint8_t> p(f.begin() + 3, f.end() - 3);
    if (subtype >= 0 && (((p[1] & 1) << 7) | (p[2] >> 1)) != subtype) continue;
    if (nth-- == 0) return p;
  }
  return {};
}

// A value by the name a writer gives it, found through the message's tables.
template <class Rec>
bool SsrValueOf(std::span<const rtcm::Field<Rec>> table, const Rec& r, const char* name,
                double& out) {
  for (const rtcm::Field<Rec>& f : table) {
    if (std::strcmp(f.name, name) != 0) continue;
    out = f.real ? r.*f.real : static_cast<double>(r.*f.integer);
    return true;
  }
  return false;
}

void ExpectSsr(const rtcm::SsrMessage& m, const Named& header, size_t sat, const Named& fields,
               const std::string& what) {
  for (const auto& [name, want] : header) {
    double got = 0;
    ASSERT_TRUE(SsrValueOf(m.layout.Header(), m.header, name, got)) << what << " " << name;
    EXPECT_NEAR(got, want, 1e-9) << what << " " << name;
  }
  ASSERT_LT(sat, m.sats.size()) << what;
  for (const auto& [name, want] : fields) {
    double got = 0;
    ASSERT_TRUE(SsrValueOf(m.layout.Sat(), m.sats[sat], name, got)) << what << " " << name;
    EXPECT_NEAR(got, want, 1e-9) << what << " " << name;
  }
}

// Values read from real captures by hand, bit by bit, outside this decoder:
// one message of each layout the captures hold (the epoch's width for
// GLONASS, the IOD fields of Galileo and BeiDou, IGS headers).
TEST(Ssr, RealMessagesGiveTheirFields) {
  struct Case {
    const char* file;
    int msg, subtype, nth;
    size_t sat;
    Named header, fields;
  } cases[] = {
      {"pygpsdata-1240-1264.log",
       1258,
       -1,
       0,
       0,
       {{"epoch_time", 338746}, {"update_interval", 2}, {"nsat", 43}},
       {{"sat_id", 1},
        {"toe_modulo", 316},
        {"iod", 230},
        {"radial", -1.2444},
        {"along", 0.81},
        {"cross", 11.5524},
        {"dot_radial", -2e-06},
        {"dot_along", 4e-06},
        {"dot_cross", -0.000112}}},
      {"pygpsdata-1240-1264.log",
       1243,
       -1,
       0,
       0,
       {{"epoch_time", 338880}, {"iod_ssr", 1}, {"provider", 3}, {"solution", 1}, {"nsat", 25}},
       {{"sat_id", 2},
        {"iodnav", 55},
        {"radial", -0.7126},
        {"along", 0.3944},
        {"cross", 0.1476},
        {"dot_radial", -4.5e-05},
        {"dot_along", -2.4e-05},
        {"dot_cross", -2.8e-05},
        {"c0", -0.817},
        {"c1", 0},
        {"c2", 0}}},
      {"separate_clk_orbit.rtcm",
       1063,
       -1,
       0,
       0,
       {{"epoch_time", 5878}, {"update_interval", 0}, {"nsat", 7}},
       {{"sat_id", 3}, {"iod", 7}, {"radial", -1.4969}, {"along", -10.3208}, {"cross", 12.2828}}},
      {"pygpsdata-NTRIP-4076.log",
       4076,
       23,
       0,
       0,
       {{"igs_version", 3},
        {"igs_subtype", 23},
        {"epoch_time", 30270},
        {"multiple", 1},
        {"datum", 0},
        {"nsat", 28}},
       {{"sat_id", 2},
        {"iod", 68},
        {"radial", -0.4242},
        {"along", 0.9264},
        {"cross", -0.0616},
        {"dot_radial", -0.000125},
        {"dot_along", -0.000396},
        {"dot_cross", -0.000196},
        {"c0", -0.1775}}},
      {"pygpsdata-NTRIP-4076.log",
       4076,
       25,
       0,
       0,
       {{"epoch_time", 311120},
        {"update_interval", 3},
        {"iod_ssr", 1},
        {"solution", 2},
        {"nsat", 31}},
       {{"sat_id", 2}, {"nbias", 3}}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " " + std::to_string(c.msg);
    const std::vector<uint8_t> p = SsrPayloadOf(c.file, c.msg, c.subtype, c.nth);
    ASSERT_FALSE(p.empty()) << what;
    const rtcm::Decoded d = SsrDecode(p);
    ASSERT_FALSE(d.failure) << what;
    const auto& m = std::get<rtcm::SsrMessage>(d.record);
    EXPECT_EQ(m.sats.size(), static_cast<size_t>(m.header.nsat)) << what;
    ExpectSsr(m, c.header, c.sat, c.fields, what);
  }
  // The GPS code biases of the last case, signal by signal.
  const rtcm::Decoded d = SsrDecode(SsrPayloadOf("pygpsdata-NTRIP-4076.log", 4076, 25, 0));
  const auto& m = std::get<rtcm::SsrMessage>(d.record);
  const auto b = m.BiasesOf(m.sats[0]);
  ASSERT_EQ(b.size(), 3u);
  const std::pair<int, double> want[] = {{0, -3.32}, {2, -3.87}, {11, -6.37}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i].signal, want[i].first);
    EXPECT_NEAR(b[i].bias, want[i].second, 1e-9);
  }
  EXPECT_STREQ(rtcm::SsrSignalCode('G', true, b[2].signal), "2W");
}

// Layouts no capture holds, written field by field as the format gives them
// and read back: the 4-bit QZSS count and ID, SBAS's t0 and IODCRC, URA and
// high-rate clocks, GLONASS's 17-bit epoch, IGS phase biases with their yaw.
TEST(Ssr, BuiltMessagesReadBack) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    Named header, fields;
    size_t biases;
  };
  std::vector<Case> cases;
  {
    BitWriter w;  // QZSS orbit, two satellites
    w.Put(1246, 12).Put(345600, 20).Put(3, 4).Put(1, 1).Put(1, 1).Put(9, 4).Put(777, 16);
    w.Put(5, 4).Put(2, 4);
    w.Put(1, 4).Put(200, 8).PutS(-12345, 22).PutS(500, 20).PutS(-500, 20);
    w.PutS(1000, 21).PutS(-250, 19).PutS(250, 19);
    w.Put(7, 4).Put(17, 8).PutS(1, 22).PutS(1, 20).PutS(1, 20).PutS(1, 21).PutS(1, 19).PutS(1, 19);
    cases.push_back({"1246 QZSS orbit",
                     w.Bytes(),
                     {{"epoch_time", 345600},
                      {"update_interval", 3},
                      {"multiple", 1},
                      {"datum", 1},
                      {"iod_ssr", 9},
                      {"provider", 777},
                      {"solution", 5},
                      {"nsat", 2}},
                     {{"sat_id", 1},
                      {"iode", 200},
                      {"radial", -1.2345},
                      {"along", 0.2},
                      {"cross", -0.2},
                      {"dot_radial", 0.001},
                      {"dot_along", -0.001},
                      {"dot_cross", 0.001}},
                     0});
  }
  {
    BitWriter w;  // SBAS combined
    w.Put(1255, 12).Put(1000, 20).Put(0, 4).Put(0, 1).Put(0, 1).Put(1, 4).Put(2, 16).Put(3, 4);
    w.Put(1, 6);
    w.Put(6, 6).Put(511, 9).Put(0xABCDEF, 24).PutS(0, 22).PutS(0, 20).PutS(0, 20);
    w.PutS(0, 21).PutS(0, 19).PutS(0, 19).PutS(-2097152, 22).PutS(-1, 21).PutS(50000, 27);
    cases.push_back({"1255 SBAS combined",
                     w.Bytes(),
                     {{"nsat", 1}},
                     {{"sat_id", 6},
                      {"t0_modulo", 511},
                      {"iodcrc", 0xABCDEF},
                      {"c0", -209.7152},
                      {"c1", -1e-06},
                      {"c2", 0.001}},
                     0});
  }
  {
    BitWriter w;  // BeiDou orbit in the drafted form: a 24-bit IODCRC after the toe
    w.Put(1258, 12).Put(7, 20).Put(2, 4).Put(0, 1).Put(0, 1).Put(0, 4).Put(0, 16).Put(0, 4);
    w.Put(2, 6);
    for (int sat : {19, 20}) {
      w.Put(static_cast<uint64_t>(sat), 6).Put(300, 10).Put(0x123456, 24);
      w.PutS(-3, 22).PutS(2, 20).PutS(1, 20).PutS(0, 21).PutS(0, 19).PutS(0, 19);
    }
    cases.push_back({"1258 BeiDou orbit, drafted form",
                     w.Bytes(),
                     {{"nsat", 2}},
                     {{"sat_id", 19},
                      {"toe_modulo", 300},
                      {"iodcrc", 0x123456},
                      {"radial", -0.0003},
                      {"along", 0.0008},
                      {"cross", 0.0004}},
                     0});
  }
  {
    BitWriter w;  // GPS URA
    w.Put(1061, 12).Put(604799, 20).Put(15, 4).Put(0, 1).Put(0, 4).Put(0, 16).Put(0, 4);
    w.Put(1, 6).Put(32, 6).Put(0b010101, 6);
    cases.push_back({"1061 GPS URA",
                     w.Bytes(),
                     {{"epoch_time", 604799}, {"update_interval", 15}},
                     {{"sat_id", 32}, {"ura", 21}},
                     0});
  }
  {
    BitWriter w;  // GLONASS high-rate clock
    w.Put(1068, 12).Put(86399, 17).Put(1, 4).Put(0, 1).Put(0, 4).Put(0, 16).Put(0, 4);
    w.Put(1, 6).Put(24, 5).PutS(-7, 22);
    cases.push_back({"1068 GLONASS high-rate clock",
                     w.Bytes(),
                     {{"epoch_time", 86399}},
                     {{"sat_id", 24}, {"high_rate_clock", -0.0007}},
                     0});
  }
  {
    BitWriter w;  // BeiDou code bias, two biases
    w.Put(1260, 12).Put(100, 20).Put(2, 4).Put(0, 1).Put(1, 4).Put(3, 16).Put(1, 4);
    w.Put(1, 6).Put(19, 6).Put(2, 5).Put(0, 5).PutS(-8192, 14).Put(18, 5).PutS(8191, 14);
    cases.push_back(
        {"1260 BeiDou code bias", w.Bytes(), {{"nsat", 1}}, {{"sat_id", 19}, {"nbias", 2}}, 2});
  }
  {
    BitWriter w;  // IGS SSR Galileo phase bias
    w.Put(4076, 12).Put(1, 3).Put(66, 8).Put(200000, 20).Put(2, 4).Put(0, 1).Put(3, 4);
    w.Put(4, 16).Put(5, 4).Put(1, 1).Put(0, 1).Put(1, 6);
    w.Put(11, 6).Put(1, 5).Put(128, 9).PutS(-64, 8);
    w.Put(5, 5).Put(1, 1).Put(2, 2).Put(9, 4).PutS(-12345, 20);
    cases.push_back({"4076/66 Galileo phase bias",
                     w.Bytes(),
                     {{"igs_version", 1},
                      {"igs_subtype", 66},
                      {"epoch_time", 200000},
                      {"dispersive_consistency", 1},
                      {"mw_consistency", 0},
                      {"nsat", 1}},
                     {{"sat_id", 11},
                      {"nbias", 1},
                      {"yaw", 3.14159265358979323846 / 2},
                      {"yaw_rate", -3.14159265358979323846 / 128}},
                     1});
  }
  {
    BitWriter w;  // IGS SSR SBAS orbit: IGS sends an 8-bit IOD for every system
    w.Put(4076, 12).Put(1, 3).Put(121, 8).Put(1, 20).Put(0, 4).Put(0, 1).Put(0, 4);
    w.Put(0, 16).Put(0, 4).Put(1, 1).Put(1, 6);
    w.Put(33, 6).Put(99, 8).PutS(-1, 22).PutS(-1, 20).PutS(-1, 20).PutS(0, 21).PutS(0, 19).PutS(0,
                                                                                                19);
    cases.push_back({"4076/121 SBAS orbit",
                     w.Bytes(),
                     {{"datum", 1}, {"nsat", 1}},
                     {{"sat_id", 33}, {"iod", 99}, {"radial", -0.0001}, {"along", -0.0004}},
                     0});
  }
  for (const Case& c : cases) {
    const rtcm::Decoded d = SsrDecode(c.payload);
    ASSERT_FALSE(d.failure) << c.name << " stopped at " << d.failure->stoppedAtBit;
    const auto& m = std::get<rtcm::SsrMessage>(d.record);
    ExpectSsr(m, c.header, 0, c.fields, c.name);
    EXPECT_EQ(m.biases.size(), c.biases) << c.name;
  }
  // The biases' own fields.
  const auto payloadOf = [&](std::string_view name) {
    for (const Case& c : cases)
      if (name == c.name) return c.payload;
    return std::vector<uint8_t>{};
  };
  const rtcm::Decoded bd = SsrDecode(payloadOf("1260 BeiDou code bias"));
  const auto& bm = std::get<rtcm::SsrMessage>(bd.record);
  ASSERT_EQ(bm.biases.size(), 2u);
  EXPECT_DOUBLE_EQ(bm.biases[0].bias, -81.92);
  EXPECT_EQ(bm.biases[1].signal, 18);
  EXPECT_STREQ(rtcm::SsrSignalCode('C', false, bm.biases[1].signal), "6A");
  const rtcm::Decoded pd = SsrDecode(payloadOf("4076/66 Galileo phase bias"));
  const rtcm::SsrBias& pb = std::get<rtcm::SsrMessage>(pd.record).biases.at(0);
  EXPECT_EQ(pb.signal, 5);
  EXPECT_EQ(pb.integer, 1);
  EXPECT_EQ(pb.wide_lane, 2);
  EXPECT_EQ(pb.discontinuity, 9);
  EXPECT_DOUBLE_EQ(pb.bias, -1.2345);
}

// Cut headers, counts that promise more than the message holds and bytes
// behind the fields: a failure with what was read, and no room taken for
// entries that are not there.
TEST(Ssr, DamagedMessages) {
  BitWriter manySats;  // GPS clock claiming 63 satellites, one sent
  manySats.Put(1058, 12).Put(1, 20).Put(0, 4).Put(0, 1).Put(0, 4).Put(0, 16).Put(0, 4).Put(63, 6);
  manySats.Put(5, 6).PutS(10, 22).PutS(0, 21).PutS(0, 27);
  BitWriter manyBiases;  // IGS GPS code bias claiming 31 biases, one sent
  manyBiases.Put(4076, 12).Put(1, 3).Put(25, 8).Put(1, 20).Put(0, 4).Put(0, 1).Put(0, 4);
  manyBiases.Put(0, 16).Put(0, 4).Put(1, 6).Put(3, 6).Put(31, 5).Put(0, 5).PutS(1, 14);
  BitWriter cutHeader;
  cutHeader.Put(1057, 12).Put(1, 20).Put(0, 4);
  BitWriter igsCut;
  igsCut.Put(4076, 12).Put(1, 3);
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    rtcm::DecodeFailure::Reason reason;
    uint16_t fieldsRead;
    size_t sats;
  } cases[] = {
      {"63 satellites promised, 1 sent", manySats.Bytes(), rtcm::DecodeFailure::Reason::kShort, 1,
       1},
      {"31 biases promised, 1 sent", manyBiases.Bytes(), rtcm::DecodeFailure::Reason::kShort, 0, 0},
      {"header cut", cutHeader.Bytes(), rtcm::DecodeFailure::Reason::kShort, 4, 0},
      {"IGS header cut before the subtype", igsCut.Bytes(), rtcm::DecodeFailure::Reason::kShort, 1,
       0},
  };
  for (const Case& c : cases) {
    const rtcm::Decoded d = SsrDecode(c.payload);
    ASSERT_TRUE(d.failure) << c.name;
    EXPECT_EQ(d.failure->reason, c.reason) << c.name;
    EXPECT_EQ(d.failure->fieldsRead, c.fieldsRead) << c.name;
    const auto& m = std::get<rtcm::SsrMessage>(d.record);
    EXPECT_EQ(m.sats.size(), c.sats) << c.name;
    EXPECT_LE(m.sats.capacity(), 2u) << c.name;
    EXPECT_TRUE(m.biases.empty() || c.sats > 0) << c.name;
  }
  // One satellite as promised, then a byte that is not padding.
  BitWriter one;
  one.Put(1058, 12).Put(1, 20).Put(0, 4).Put(0, 1).Put(0, 4).Put(0, 16).Put(0, 4).Put(1, 6);
  one.Put(5, 6).PutS(10, 22).PutS(0, 21).PutS(0, 27).Put(0, 7).Put(0xFF, 8);
  const rtcm::Decoded d = SsrDecode(one.Bytes());
  ASSERT_TRUE(d.failure);
  EXPECT_EQ(d.failure->reason, rtcm::DecodeFailure::Reason::kLong);
  EXPECT_EQ(std::get<rtcm::SsrMessage>(d.record).sats.size(), 1u);
}

TEST(Ssr, ProprietaryMessagesNameTheirHolder) {
  struct Case {
    uint16_t msg;
    const char* company;
  } cases[] = {{4072, "u-blox"}, {4094, "Trimble"}, {4095, "Ashtech"}, {4001, ""}, {4061, ""}};
  for (const Case& c : cases) {
    BitWriter w;
    w.Put(c.msg, 12).Put(0xABCDE, 20);
    const rtcm::Decoded d = SsrDecode(w.Bytes());
    EXPECT_FALSE(d.failure) << c.msg;
    const auto* p = std::get_if<rtcm::ProprietaryMessage>(&d.record);
    ASSERT_NE(p, nullptr) << c.msg;
    EXPECT_EQ(p->msg, c.msg);
    EXPECT_STREQ(p->company, c.company);
  }
  for (uint16_t msg : {4000, 4076}) {
    EXPECT_FALSE(std::holds_alternative<rtcm::ProprietaryMessage>(
        SsrDecode(BitWriter().Put(msg, 12).Put(0, 4).Bytes()).record))
        << msg;
  }
}

TEST(Ssr, DerivedValues) {
  EXPECT_FALSE(rtcm::UraMetres(0));
  EXPECT_FALSE(rtcm::UraMetres(63));
  EXPECT_DOUBLE_EQ(*rtcm::UraMetres(1), 0.00025);    // class 0, value 1
  EXPECT_DOUBLE_EQ(*rtcm::UraMetres(8), 0.002);      // class 1, value 0
  EXPECT_NEAR(*rtcm::UraMetres(62), 5.4665, 1e-12);  // class 7, value 6
  EXPECT_EQ(rtcm::UpdateIntervalSeconds(0), 1);
  EXPECT_EQ(rtcm::UpdateIntervalSeconds(9), 300);
  EXPECT_EQ(rtcm::UpdateIntervalSeconds(15), 10800);
  EXPECT_EQ(rtcm::UpdateIntervalSeconds(16), 0);
  EXPECT_STREQ(rtcm::SsrSignalCode('E', false, 16), "6C");
  EXPECT_STREQ(rtcm::SsrSignalCode('E', true, 16), "6C");
  EXPECT_STREQ(rtcm::SsrSignalCode('G', false, 3), "1Y");
  EXPECT_STREQ(rtcm::SsrSignalCode('G', true, 3), "1S");  // the IGS table differs
  EXPECT_STREQ(rtcm::SsrSignalCode('G', true, 9), "");    // reserved there
  EXPECT_STREQ(rtcm::SsrSignalCode('G', false, 31), "");
  EXPECT_FALSE(rtcm::LayoutOf(1069));
  EXPECT_EQ(rtcm::LayoutOf(4076, 201)->kind, rtcm::SsrKind::kOther);
}

}  // namespace
