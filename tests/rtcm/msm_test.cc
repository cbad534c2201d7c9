#include "rtcm/msm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rtcm/glo_channels.h"
#include "rtcm/message.h"
#include "rtcm/msm_signals.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/test_paths.h"

namespace {

using testsupport::BitWriter;
using MsmBytes = std::vector<uint8_t>;

constexpr double kMsM = 299792.458;  // metres of one light-millisecond

// What a built MSM sends: two satellites (IDs 3 and 10), two signals (IDs 2
// and 8), cells 3-2, 3-8 and 10-8.
struct Sent {
  int roughMs = 70;
  int extInfo = 9;  // GLONASS k = +2
  int roughMod = 512;
  int roughRate = -300;
  int finePr = -100;
  int finePhase = 2000;
  int lock = 5;
  int half = 1;
  int cnr = 40;  // dB-Hz; 640 in the extended field
  int fineRate = -25;
};

// The body of each MSM number as the format lays it out, field by field:
// (bits, per satellite?) — written here independently of the decoder's table.
struct Layout {
  std::vector<std::pair<int, bool>> fields;
};

// Field widths per MSM number, in the order sent.
const Layout kLayouts[8] = {
    {},
    {{{10, true}, {15, false}}},
    {{{10, true}, {22, false}, {4, false}, {1, false}}},
    {{{10, true}, {15, false}, {22, false}, {4, false}, {1, false}}},
    {{{8, true}, {10, true}, {15, false}, {22, false}, {4, false}, {1, false}, {6, false}}},
    {{{8, true},
      {4, true},
      {10, true},
      {14, true},
      {15, false},
      {22, false},
      {4, false},
      {1, false},
      {6, false},
      {15, false}}},
    {{{8, true}, {10, true}, {20, false}, {24, false}, {10, false}, {1, false}, {10, false}}},
    {{{8, true},
      {4, true},
      {10, true},
      {14, true},
      {20, false},
      {24, false},
      {10, false},
      {1, false},
      {10, false},
      {15, false}}},
};

// The value each field of the layout sends, by width and place (the widths
// tell the fields apart within one MSM number).
int64_t ValueOf(int msm, size_t field, const Sent& v) {
  const auto [bits, perSat] = kLayouts[msm].fields[field];
  if (perSat) {
    switch (bits) {
      case 8:
        return v.roughMs;
      case 4:
        return v.extInfo;
      case 10:
        return v.roughMod;
      default:
        return v.roughRate;
    }
  }
  const bool ext = msm >= 6;
  switch (bits) {
    case 15:
      // DF400 comes before the phase, DF404 last.
      return field + 1 == kLayouts[msm].fields.size() && msm != 1 && msm != 3 ? v.fineRate
                                                                              : v.finePr;
    case 20:
      return v.finePr;
    case 22:
    case 24:
      return v.finePhase;
    case 4:
      return v.lock;
    case 1:
      return v.half;
    case 6:
      return v.cnr;
    case 10:
      // DF407 then DF408 in MSM6/MSM7.
      return ext && kLayouts[msm].fields[field - 1].first == 24 ? v.lock : v.cnr * 16;
    default:
      return 0;
  }
}

MsmBytes BuildMsm(uint16_t msg, const Sent& v, size_t extraZeroBytes = 0) {
  const int msm = msg % 10;
  BitWriter b;
  b.Put(msg, 12).Put(123, 12).Put(345600000, 30).Put(1, 1).Put(2, 3).Put(0, 7);
  b.Put(1, 2).Put(0, 2).Put(0, 1).Put(0, 3);
  b.Put((uint64_t{1} << 61) | (uint64_t{1} << 54), 64);  // satellites 3 and 10
  b.Put((uint64_t{1} << 30) | (uint64_t{1} << 24), 32);  // signals 2 and 8
  b.Put(0b1101, 4);                                      // 3-2, 3-8, 10-8
  const auto& fields = kLayouts[msm].fields;
  for (size_t f = 0; f < fields.size(); ++f) {
    const int n = fields[f].second ? 2 : 3;
    for (int i = 0; i < n; ++i) b.PutS(ValueOf(msm, f, v), fields[f].first);
  }
  MsmBytes p = b.Bytes();
  p.insert(p.end(), extraZeroBytes, 0);
  return p;
}

// Every MSM number of GLONASS built bit by bit reads back to the values sent,
// and gives nothing for the fields it does not carry.
TEST(Msm, EveryNumberReadsBackWhatWasSent) {
  const Sent v;
  for (int msm = 1; msm <= 7; ++msm) {
    SCOPED_TRACE("MSM" + std::to_string(msm));
    rtcm::Decoded d;
    rtcm::Decode(BuildMsm(static_cast<uint16_t>(1080 + msm), v), d);
    ASSERT_FALSE(d.failure) << "stopped at " << d.failure->stoppedAtBit;
    const auto& o = std::get<rtcm::MsmObservations>(d.record);
    EXPECT_EQ(o.header.station, 123);
    EXPECT_EQ(o.header.multiple, 1);
    EXPECT_EQ(o.header.iods, 2);
    EXPECT_EQ(o.header.clock_steering, 1);
    ASSERT_EQ(o.sats_read, 2);
    ASSERT_EQ(o.cells_read, 3);
    EXPECT_EQ(o.sats[1].id, 10);
    EXPECT_EQ(o.cells[2].sat, 10);
    EXPECT_EQ(o.cells[2].sat_index, 1);
    EXPECT_EQ(o.cells[1].signal, 8);
    const rtcm::MsmCell& c = o.cells[0];
    const bool whole = msm >= 4;  // DF397 sent
    const double rough = (whole ? 70 : 0) * kMsM + 0.5 * kMsM;
    const double prUnit = msm >= 6 ? std::ldexp(1, -29) : std::ldexp(1, -24);
    const double phUnit = msm >= 6 ? std::ldexp(1, -31) : std::ldexp(1, -29);
    const bool pr = msm != 2, phase = msm >= 2, cnr = msm >= 4, rate = msm == 5 || msm == 7;
    EXPECT_EQ(o.Pseudorange(c).has_value(), pr);
    if (pr) {
      EXPECT_NEAR(*o.Pseudorange(c), rough - 100 * prUnit * kMsM, 1e-9);
    }
    EXPECT_EQ(o.PhaseRange(c).has_value(), phase);
    if (phase) {
      EXPECT_NEAR(*o.PhaseRange(c), rough + 2000 * phUnit * kMsM, 1e-9);
    }
    EXPECT_EQ(o.Lock(c), phase ? std::optional<uint16_t>(5) : std::nullopt);
    EXPECT_EQ(o.HalfCycle(c), phase ? std::optional<uint8_t>(1) : std::nullopt);
    EXPECT_EQ(o.Cnr(c), cnr ? std::optional<double>(40) : std::nullopt);
    EXPECT_EQ(o.PhaseRangeRate(c).has_value(), rate);
    if (rate) {
      EXPECT_NEAR(*o.PhaseRangeRate(c), -300 - 0.0025, 1e-12);
    }
    EXPECT_EQ(o.GloChannel(o.sats[0]), rate ? std::optional<int>(2) : std::nullopt);
  }
}

// Invalid marks read as none; the rough whole milliseconds' mark makes the
// full values none but leaves the fine ones.
TEST(Msm, InvalidMarksGiveNone) {
  struct Case {
    uint16_t msg;
    Sent v;
    bool prNone, phNone, rateNone;
  } cases[] = {
      {1074,
       [] {
         Sent s;
         s.finePr = -16384;
         return s;
       }(),
       true, false, true},
      {1074,
       [] {
         Sent s;
         s.finePhase = -2097152;
         return s;
       }(),
       false, true, true},
      {1077,
       [] {
         Sent s;
         s.finePr = -524288;
         s.fineRate = -16384;
         return s;
       }(),
       true, false, true},
      {1077,
       [] {
         Sent s;
         s.finePhase = -8388608;
         s.roughRate = -8192;
         return s;
       }(),
       false, true, true},
      {1075,
       [] {
         Sent s;
         s.roughMs = 255;
         return s;
       }(),
       true, true, false},
  };
  for (const Case& k : cases) {
    rtcm::Decoded d;
    rtcm::Decode(BuildMsm(k.msg, k.v), d);
    ASSERT_FALSE(d.failure) << k.msg;
    const auto& o = std::get<rtcm::MsmObservations>(d.record);
    const rtcm::MsmCell& c = o.cells[0];
    EXPECT_EQ(!o.Pseudorange(c), k.prNone) << k.msg;
    EXPECT_EQ(!o.PhaseRange(c), k.phNone) << k.msg;
    EXPECT_EQ(!o.PhaseRangeRate(c), k.rateNone) << k.msg;
    if (k.v.roughMs == 255) {
      EXPECT_TRUE(o.FinePseudorange(c));
      EXPECT_FALSE(o.RoughRange(o.sats[0]));
    }
  }
}

// Cut anywhere, a message keeps the satellites and cells read whole and says
// where it stopped; masks beyond 64 cells are refused before any body; bytes
// over are padding only when zero.
TEST(Msm, ShortLongAndTooManyCells) {
  const MsmBytes whole = BuildMsm(1077, Sent{});
  for (size_t keep = 0; keep < whole.size(); ++keep) {
    rtcm::Decoded d;
    rtcm::Decode(MsmBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)), d);
    ASSERT_TRUE(d.failure) << keep;
    EXPECT_EQ(d.failure->reason, rtcm::DecodeFailure::Reason::kShort) << keep;
    if (const auto* o = std::get_if<rtcm::MsmObservations>(&d.record)) {
      EXPECT_LE(o->cells_read, 3) << keep;
      EXPECT_EQ(d.failure->fieldsRead, o->cells_read) << keep;
    }
  }
  BitWriter many;
  many.Put(1074, 12).Put(1, 12).Put(0, 30 + 1 + 3 + 7 + 2 + 2 + 1 + 3);
  many.Put(~uint64_t{0} << 44, 64).Put(0xF0000000u, 32);  // 20 satellites x 4 signals
  many.Put(~uint64_t{0}, 64).Put(~uint64_t{0}, 64);
  rtcm::Decoded d;
  rtcm::Decode(many.Bytes(), d);
  ASSERT_TRUE(d.failure);
  EXPECT_EQ(d.failure->reason, rtcm::DecodeFailure::Reason::kCells);
  const auto& o = std::get<rtcm::MsmObservations>(d.record);
  EXPECT_EQ(o.header.nsat, 20);
  EXPECT_EQ(o.cells_read, 0);

  rtcm::Decode(BuildMsm(1072, Sent{}, 3), d);
  EXPECT_FALSE(d.failure);
  MsmBytes over = BuildMsm(1072, Sent{}, 3);
  over.back() = 1;
  rtcm::Decode(over, d);
  ASSERT_TRUE(d.failure);
  EXPECT_EQ(d.failure->reason, rtcm::DecodeFailure::Reason::kLong);
}

// Real MSM1, MSM2, MSM3 and MSM6 of one GPS epoch against its MSM4: the same
// satellites and signals, ranges and phases equal modulo one light-millisecond
// (MSM1–3 send no whole milliseconds), to the coarser resolution of the two.
TEST(Msm, LowNumbersAgreeWithTheMsm4OfTheirEpoch) {
  const auto decode = [](const char* file) {
    const auto data = testsupport::ReadAll(testsupport::DataPath(file));
    const auto frames = testsupport::GoodFrames(data);
    EXPECT_EQ(frames.size(), 1u) << file;
    rtcm::Decoded d;
    rtcm::Decode(frames.at(0).subspan(3, frames.at(0).size() - 6), d);
    EXPECT_FALSE(d.failure) << file;
    return std::get<rtcm::MsmObservations>(d.record);
  };
  const rtcm::MsmObservations m4 = decode("1074_frame.bin");
  ASSERT_GT(m4.cells_read, 10);
  const double l1 = 299792458.0 / 1575.42e6, l2 = 299792458.0 / 1227.60e6;
  for (const char* file :
       {"1071_frame.bin", "1072_frame.bin", "1073_frame.bin", "1076_frame.bin"}) {
    const rtcm::MsmObservations m = decode(file);
    ASSERT_EQ(m.header.epoch_time, m4.header.epoch_time) << file;
    ASSERT_EQ(m.cells_read, m4.cells_read) << file;
    const double mod = m.Number() <= 3 ? kMsM : 0;
    for (size_t i = 0; i < m.cells_read; ++i) {
      const rtcm::MsmCell& c = m.cells[i];
      const rtcm::MsmCell& c4 = m4.cells[i];
      ASSERT_EQ(c.sat, c4.sat) << file;
      ASSERT_EQ(c.signal, c4.signal) << file;
      const auto wrap = [mod](double v) { return mod == 0 ? v : std::fmod(v, mod); };
      if (const auto pr = m.Pseudorange(c)) {
        EXPECT_NEAR(*pr, wrap(*m4.Pseudorange(c4)), 0.02) << file << " cell " << i;
      }
      if (const auto ph = m.PhaseRange(c)) {
        const double lambda = c.signal < 8 ? l1 : l2;
        EXPECT_NEAR(*ph / lambda, wrap(*m4.PhaseRange(c4)) / lambda, 0.002)
            << file << " cell " << i;
      }
    }
  }
}

TEST(MsmSignals, NavicAndTheSystemsOfTheReport) {
  struct Case {
    rtcm::MsmSystem sys;
    int sat;
    const char* satCode;
    int sig;
    const char* sigCode;
    double hz;
  } cases[] = {
      {rtcm::MsmSystem::kNavic, 1, "I01", 22, "5A", 1176.45e6},
      {rtcm::MsmSystem::kNavic, 14, "I14", 8, "9A", 2492.028e6},
      {rtcm::MsmSystem::kNavic, 15, "INN", 2, "", 0},
      {rtcm::MsmSystem::kGps, 5, "G05", 2, "1C", 1575.42e6},
      {rtcm::MsmSystem::kSbas, 1, "S01", 2, "1C", 1575.42e6},
      {rtcm::MsmSystem::kBeiDou, 61, "C61", 14, "7I", 1207.14e6},
      {rtcm::MsmSystem::kGlonass, 9, "R09", 8, "2C", 0},  // no channel given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtcm::MsmSatCode(c.sys, c.sat), c.satCode);
    EXPECT_EQ(rtcm::MsmSignalCode(c.sys, c.sig), c.sigCode) << c.satCode;
    EXPECT_EQ(rtcm::MsmCarrierHz(c.sys, c.sig), c.hz) << c.satCode;
  }
  EXPECT_EQ(rtcm::MsmCarrierHz(rtcm::MsmSystem::kGlonass, 2, -2), 1602e6 - 2 * 562500.0);
  for (uint16_t m : {1070, 1078, 1138, 1140, 1130}) EXPECT_FALSE(rtcm::Decodes(m)) << m;
  EXPECT_EQ(rtcm::MsmSystemOf(1131), rtcm::MsmSystem::kNavic);
  EXPECT_EQ(rtcm::MsmNumberOf(1137), 7);
}

// The stream's channels: MSM5/MSM7 satellite info and 1020, the latest wins;
// MSM4 and values out of range leave the table alone.
TEST(GloChannels, FilledFromMsmAndEphemerides) {
  rtcm::GloChannels t;
  rtcm::Decoded d;
  rtcm::Decode(BuildMsm(1084, Sent{}), d);
  t.Note(d);
  EXPECT_FALSE(t.Of(3));
  rtcm::Decode(BuildMsm(1085, Sent{}), d);
  t.Note(d);
  ASSERT_TRUE(t.Of(3));
  EXPECT_EQ(t.Of(3)->k, 2);
  EXPECT_EQ(t.Of(3)->from, rtcm::GloChannels::Source::kMsm);
  Sent bad;
  bad.extInfo = 15;
  rtcm::Decode(BuildMsm(1087, bad), d);
  t.Note(d);
  EXPECT_EQ(t.Of(10)->k, 2);
  BitWriter eph;
  eph.Put(1020, 12).Put(10, 6).Put(5, 5);  // slot 10, k = -2
  eph.Put(0, 360 - 23);
  rtcm::Decode(eph.Bytes(), d);
  t.Note(d);
  ASSERT_TRUE(t.Of(10));
  EXPECT_EQ(t.Of(10)->k, -2);
  EXPECT_STREQ(rtcm::SourceName(t.Of(10)->from), "1020");
  EXPECT_FALSE(t.Of(0));
  EXPECT_FALSE(t.Of(65));
}

}  // namespace
