#include "gnss/rtcm3_raw_buf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "gnss/crc24q.h"
#include "support/capture_logger.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/test_paths.h"

namespace gnss {
namespace {

using testsupport::FlipByte;
using testsupport::MakeFrame;
using testsupport::ReadAll;
using testsupport::ScanFrames;

struct Recorder {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::pair<int, std::string>> errors;
  void Attach(Rtcm3RawBuf& r) {
    r.OnRtcmBuf = [this](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); };
    r.OnErr = [this](int code, const std::string& e) {
      errors.emplace_back(code, e);
      return true;
    };
  }
};

TEST(Crc24Q, KnownVectors) {
  // The check value of CRC-24Q over "123456789" is 0xCDE703.
  const std::string s = "123456789";
  EXPECT_EQ(CRC24QBuf({reinterpret_cast<const uint8_t*>(s.data()), s.size()}), 0xCDE703u);
  EXPECT_EQ(CRC24QBuf({}), 0u);
  // A frame with its own CRC appended leaves a zero remainder.
  const auto f = MakeFrame({0x3E, 0xD0, 0x00, 0x03});
  EXPECT_EQ(CRC24QBuf(f), 0u);
}

// The sliced CRC against the plain bitwise one: every length around the slice
// width, and every real capture whole.
TEST(Crc24Q, SlicedEqualsBitwise) {
  std::vector<uint8_t> bytes;
  uint32_t x = 12345;
  for (size_t n = 0; n < 70; ++n) {
    EXPECT_EQ(CRC24QBuf(bytes), testsupport::Crc24q(bytes)) << n;
    EXPECT_EQ(CRC24QSliced(bytes), testsupport::Crc24q(bytes)) << n;
    x = x * 1103515245 + 12345;
    bytes.push_back(static_cast<uint8_t>(x >> 16));
  }
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    if (!e.is_regular_file()) continue;
    const auto data = ReadAll(e.path().string());
    EXPECT_EQ(CRC24QBuf(data), testsupport::Crc24q(data)) << e.path();
  }
}

TEST(BufToHexStr, SeparatorFollowsEveryByte) {
  const std::vector<uint8_t> b = {0xD3, 0x00};
  EXPECT_EQ(BufToHexStr(b, 0, " "), "D3 00 ");
  EXPECT_EQ(BufToHexStr(b, 0, ""), "D300");
  EXPECT_EQ(BufToHexStr(b, 1, ","), "D3,");
  EXPECT_EQ(BufToHexStr({}, 0, " "), "");
}

TEST(GetRtcmMsgId, ReadsTwelveBitsOrMinusOne) {
  const auto f = MakeFrame({0x3E, 0xD0, 0x00});  // 1005
  EXPECT_EQ(GetRtcmMsgId(f, 24), 1005);
  const std::vector<uint8_t> shortbuf = {0xD3, 0x00, 0x00, 0x3E};
  EXPECT_EQ(GetRtcmMsgId(shortbuf, 24), -1);
  EXPECT_EQ(GetRtcmMsgId(shortbuf, 20), 0x03E);
}

TEST(RtcmIsMsm, Numbers) {
  for (uint16_t n : {1074, 1084, 1094, 1104, 1114, 1124}) EXPECT_TRUE(RtcmIsMsm4(n)) << n;
  for (uint16_t n : {1077, 1087, 1097, 1107, 1117, 1127}) EXPECT_TRUE(RtcmIsMsm7(n)) << n;
  for (uint16_t n : {1070, 1080, 1075, 1134, 1137, 1005}) {
    EXPECT_FALSE(RtcmIsMsm4(n) || RtcmIsMsm7(n)) << n;
  }
}

TEST(Rtcm3RawBuf, ResultsOfEachByte) {
  Rtcm3RawBuf r("x");
  Recorder rec;
  rec.Attach(r);
  const auto f = MakeFrame({0x3E, 0xD0, 0x00});
  EXPECT_EQ(r.InputBuf(0x00), -1);  // not a preamble
  for (size_t i = 0; i + 1 < f.size(); ++i) EXPECT_EQ(r.InputBuf(f[i]), 0) << i;
  EXPECT_EQ(r.InputBuf(f.back()), 1);
  ASSERT_EQ(rec.frames.size(), 1u);
  EXPECT_EQ(rec.frames[0], f);
  EXPECT_EQ(r.InputBuf(0xD3), 0);
  EXPECT_EQ(r.InputBuf(0x04), -1);  // a reserved bit set
  EXPECT_TRUE(rec.errors.empty());
}

// Good frames hidden by a failed candidate are found, and only CRC failures give
// error lines.
TEST(Rtcm3RawBuf, GoodFramesBehindFailedCandidatesAreFound) {
  const auto f = MakeFrame(std::vector<uint8_t>(0x13, 0x11));
  const auto g = MakeFrame({0x3E, 0xD0, 0x00});
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  // A header claiming 20 bytes whose "payload" is a whole good frame: the CRC fails
  // where the claimed frame ends, and the good frame began inside it.
  std::vector<uint8_t> claims = {0xD3, 0x00, 0x14};
  auto inside = cat({claims, g, std::vector<uint8_t>(20, 0x55)});
  // The same, with the claimed frame cut off by the end of the input.
  auto cut = cat({claims, g});
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    std::vector<std::vector<uint8_t>> frames;
    size_t crc_errors;
  } cases[] = {
      {"stray preamble before a frame", cat({{0xD3}, f}), {f}, 0},
      {"two stray preambles", cat({{0xD3, 0xD3}, f}), {f}, 0},
      {"frame inside a failed candidate", inside, {g}, 1},
      {"frame inside a candidate cut off by the end", cut, {g}, 0},
      {"failed candidate inside a failed candidate",
       cat({claims, claims, g, std::vector<uint8_t>(40, 0)}),
       {g},
       2},
  };
  for (const Case& c : cases) {
    for (size_t block : {size_t{1}, size_t{7}, size_t{4096}}) {
      Rtcm3RawBuf r("");
      Recorder rec;
      rec.Attach(r);
      for (size_t off = 0; off < c.in.size(); off += block) {
        r.InputBlockBuf(
            std::span<const uint8_t>(c.in).subspan(off, std::min(block, c.in.size() - off)));
      }
      r.EndOfInput();
      EXPECT_EQ(rec.frames, c.frames) << c.name << " block " << block;
      EXPECT_EQ(rec.errors.size(), c.crc_errors) << c.name << " block " << block;
    }
  }
}

TEST(Rtcm3RawBuf, FrameOffsetIsThePreamblesPlaceInTheInput) {
  const auto f = MakeFrame({0x3E, 0xD0, 0x00});
  std::vector<uint8_t> in = {0x01, 0xD3, 0xD3, 0x00, 0x09};
  in.insert(in.end(), f.begin(), f.end());
  Rtcm3RawBuf r("");
  std::vector<uint64_t> offsets;
  r.OnRtcmBuf = [&](std::span<const uint8_t>) { offsets.push_back(r.FrameOffset()); };
  r.OnErr = [](int, const std::string&) { return true; };
  r.InputBlockBuf(in);
  r.EndOfInput();
  EXPECT_EQ(offsets, std::vector<uint64_t>{5});
  EXPECT_EQ(r.BytesIn(), in.size());
}

TEST(Rtcm3RawBuf, CrcFailureReportsTheCandidate) {
  Rtcm3RawBuf r("st");
  Recorder rec;
  rec.Attach(r);
  const auto sent = MakeFrame({0x3E, 0xD0, 0x00});
  const auto bad = FlipByte(sent, sent.size() - 1);
  const auto good = MakeFrame({0x40, 0x90});
  std::vector<uint8_t> in = bad;
  in.insert(in.end(), good.begin(), good.end());
  r.InputBlockBuf(in);
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].first, -2);
  const uint32_t crc = CRC24QBuf(std::span<const uint8_t>(bad.data(), bad.size() - 3));
  const std::string want = "[st]CRC校验失败," + util::Sprintf("%.8X", crc) +
                           "!=" + util::Sprintf("%.8X", crc ^ 1) +
                           ", rtcmBuf:" + BufToHexStr(bad, 0, "");
  EXPECT_EQ(rec.errors[0].second, want);
  ASSERT_EQ(rec.frames.size(), 1u);
  EXPECT_EQ(rec.frames[0], good);
}

TEST(Rtcm3RawBuf, EmptyPayloadFrameIsDelivered) {
  Rtcm3RawBuf r("");
  Recorder rec;
  rec.Attach(r);
  r.InputBlockBuf(MakeFrame({}));
  ASSERT_EQ(rec.frames.size(), 1u);
  EXPECT_EQ(rec.frames[0].size(), 6u);
}

TEST(Rtcm3RawBuf, WarningThroughAppLoggerWithoutErrHandler) {
  testsupport::ScopedCapture cap;
  Rtcm3RawBuf r("w");
  r.LogTypeStr = "rtcm";
  const auto sent = MakeFrame({0x3E, 0xD0});
  const auto bad = FlipByte(sent, sent.size() - 1, 0xFF);
  r.InputBlockBuf(bad);
  auto lines = cap.logger().Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, logging::kLevelWarn);
  EXPECT_EQ(lines[0].type, "rtcm");
  EXPECT_EQ(lines[0].msg.rfind("[w]CRC校验失败,", 0), 0u);
  r.OutputWarning = false;
  r.InputBlockBuf(bad);
  EXPECT_TRUE(cap.logger().Take().empty());
}

TEST(Rtcm3RawBuf, HeldFrameNeverChangesAndStorageBeyondSizeIsZero) {
  Rtcm3RawBuf r("");
  std::shared_ptr<const Rtcm3RawBuf::Storage> held;
  std::vector<uint8_t> copy;
  std::vector<uint8_t> sync;
  r.OnRtcmBuf = [&](std::span<const uint8_t> f) {
    if (!held) {
      held = r.ShareRawBuf();
      copy.assign(f.begin(), f.end());
    }
    sync.push_back(r.GetMsmSyncFlag());
  };
  const auto f1 = MakeFrame(std::vector<uint8_t>(40, 0xFF));
  const auto f2 = MakeFrame({0x40, 0x90});  // 8 bytes: bit 78 lies beyond it
  r.InputBlockBuf(f1);
  // Garbage, then a frame that would overwrite the held storage if it were reused.
  r.InputBlockBuf(std::vector<uint8_t>{0x00, 0xD3, 0x55, 0x01});
  r.InputBlockBuf(f2);
  ASSERT_TRUE(held);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), held->begin()));
  ASSERT_EQ(sync.size(), 2u);
  EXPECT_EQ(sync[1], 0);  // zero-filled beyond the short frame, not left from f1
}

// Everything the assembler shows: each handed-on frame and error with the offsets
// it reports, each cut-off candidate, and its state where a block ends.
struct Trace {
  std::vector<std::string> events;
  std::vector<std::string> states;
  bool operator==(const Trace&) const = default;
};

using Held = std::vector<std::shared_ptr<const Rtcm3RawBuf::Storage>>;

// With `held`, every frame's storage is kept, so that each next one needs new storage.
void Observe(Rtcm3RawBuf& r, Trace& t, Held* held) {
  r.OnRtcmBuf = [&r, &t, held](std::span<const uint8_t> f) {
    t.events.push_back("frame " + BufToHexStr(f, 0, "") + " at " + std::to_string(r.FrameOffset()) +
                       " in " + std::to_string(r.BytesIn()));
    if (held != nullptr) held->push_back(r.ShareRawBuf());
  };
  r.OnErr = [&r, &t](int code, const std::string& e) {
    t.events.push_back("err " + std::to_string(code) + " " + e + " at " +
                       std::to_string(r.FrameOffset()) + " in " + std::to_string(r.BytesIn()));
    return true;
  };
  r.OnCutOff = [&t](uint64_t off, uint16_t size) {
    t.events.push_back("cut " + std::to_string(off) + " " + std::to_string(size));
  };
}

void NoteState(const Rtcm3RawBuf& r, Trace& t) {
  t.states.push_back(std::to_string(r.BytesIn()) + " step " + std::to_string(r.decode_step()) +
                     " size " + std::to_string(r.size()) + " len " + std::to_string(r.rawlen()) +
                     " storage " + BufToHexStr(r.RawStorage(), 0, ""));
}

// Blocks cut at every pair of places give what feeding the same bytes one at a
// time gives, event for event and state for state: frames whole in a block,
// frames whose header, payload or CRC a cut splits, failed and cut-off
// candidates, stray preambles, with the storage fresh, reused or held.
TEST(Rtcm3RawBuf, EverySplitIntoBlocksEqualsByteByByte) {
  const auto good = MakeFrame(std::vector<uint8_t>(20, 0x5A));
  const auto empty = MakeFrame({});
  const auto bad = FlipByte(MakeFrame({0x3E, 0xD0, 0x00, 0x01}), 9);
  const auto small = MakeFrame({0x40, 0x90});
  std::vector<uint8_t> in = {0x00, 0xD3, 0x55, 0xD3, 0xD3};
  for (const auto* part : {&good, &empty, &bad, &small})
    in.insert(in.end(), part->begin(), part->end());
  // A candidate claiming 20 bytes around a good frame, and one cut off by the end.
  for (uint8_t b : {0xD3, 0x00, 0x14}) in.push_back(b);
  in.insert(in.end(), small.begin(), small.end());
  in.insert(in.end(), 12, 0x33);
  in.insert(in.end(), {0x01, 0xD3, 0x00, 0x08, 0x3E});

  struct Variant {
    bool newBuf, hold;
  } variants[] = {{true, false}, {true, true}, {false, false}};
  for (const Variant v : variants) {
    Trace want;
    Held held;
    {
      Rtcm3RawBuf r("s");
      r.NewBufOnReset = v.newBuf;
      Observe(r, want, v.hold ? &held : nullptr);
      for (uint8_t b : in) r.InputBuf(b);
      r.EndOfInput();
    }
    const auto frames = std::count_if(want.events.begin(), want.events.end(),
                                      [](const std::string& e) { return e.starts_with("frame"); });
    ASSERT_EQ(static_cast<size_t>(frames), testsupport::ScanFrames(in).good);
    for (size_t i = 0; i <= in.size(); ++i) {
      for (size_t j = i; j <= in.size(); ++j) {
        held.clear();
        Trace got, stateWant, refTrace;
        Rtcm3RawBuf r("s"), ref("s");
        r.NewBufOnReset = ref.NewBufOnReset = v.newBuf;
        Observe(r, got, v.hold ? &held : nullptr);
        Observe(ref, refTrace, v.hold ? &held : nullptr);
        size_t fed = 0;
        for (size_t cut : {i, j, in.size()}) {
          r.InputBlockBuf(std::span<const uint8_t>(in).subspan(fed, cut - fed));
          for (; fed < cut; ++fed) ref.InputBuf(in[fed]);
          NoteState(r, got);
          NoteState(ref, stateWant);
        }
        r.EndOfInput();
        ASSERT_EQ(got.events, want.events)
            << "cuts " << i << ", " << j << " new " << v.newBuf << " hold " << v.hold;
        ASSERT_EQ(got.states, stateWant.states)
            << "cuts " << i << ", " << j << " new " << v.newBuf << " hold " << v.hold;
      }
    }
  }
}

// Every real capture: the assembler finds exactly the frames and CRC failures
// that the plain scanner finds, whatever the block size.
TEST(Rtcm3RawBuf, RealFilesMatchIndependentScanner) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& e : fs::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".md") || name.ends_with(".txt") || !e.is_regular_file()) continue;
    const auto data = ReadAll(e.path().string());
    const auto want = ScanFrames(data);
    for (size_t block : {size_t{4096}, size_t{1}, size_t{1029}}) {
      Rtcm3RawBuf r("");
      std::vector<int> ids;
      size_t crc_fail = 0;
      r.OnRtcmBuf = [&](std::span<const uint8_t> f) { ids.push_back(GetRtcmMsgId(f, 24)); };
      r.OnErr = [&](int code, const std::string&) {
        if (code == -2) ++crc_fail;
        return true;
      };
      for (size_t off = 0; off < data.size(); off += block) {
        r.InputBlockBuf(
            std::span<const uint8_t>(data).subspan(off, std::min(block, data.size() - off)));
      }
      EXPECT_EQ(ids, want.good_ids) << name << " block " << block;
      EXPECT_EQ(crc_fail, want.crc_fail) << name << " block " << block;
    }
    ++files;
  }
  EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace gnss
