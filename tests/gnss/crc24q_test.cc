// The carry-less CRC-24Q against the sliced tables: every length across the
// block width and the head that does not fill a block, at every alignment, and
// every frame of the real captures.
#include "gnss/crc24q.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/rtcm_scan.h"
#include "support/test_paths.h"

namespace gnss {
namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

TEST(Crc24QClmul, EqualsSlicedForEveryLengthAndAlignment) {
  if (!Crc24QClmulAvailable()) GTEST_SKIP() << "no carry-less multiplication on this CPU or build";
  // Noise, and the two fills in which a wrong shift or a dropped carry shows
  // least and most.
  const std::vector<uint8_t> sources[] = {Noise(320, 7), std::vector<uint8_t>(320, 0x00),
                                          std::vector<uint8_t>(320, 0xFF)};
  for (const auto& src : sources) {
    for (size_t align = 0; align < 16; ++align) {
      for (size_t n = 0; align + n <= 300 + 16 && n <= 300; ++n) {
        const std::span<const uint8_t> s(src.data() + align, n);
        ASSERT_EQ(CRC24QClmul(s), CRC24QSliced(s)) << "length " << n << " at " << align;
        ASSERT_EQ(CRC24QBuf(s), CRC24QSliced(s)) << "length " << n << " at " << align;
      }
    }
  }
  // One long input, and a single set bit at every place of a block and a half.
  const auto big = Noise(100000, 11);
  EXPECT_EQ(CRC24QClmul(big), CRC24QSliced(big));
  for (size_t bit = 0; bit < 48 * 8; ++bit) {
    std::vector<uint8_t> v(48, 0);
    v[bit / 8] = static_cast<uint8_t>(0x80u >> (bit % 8));
    ASSERT_EQ(CRC24QClmul(v), CRC24QSliced(v)) << "bit " << bit;
  }
}

TEST(Crc24QClmul, EveryFrameOfTheCapturesEqualsSliced) {
  if (!Crc24QClmulAvailable()) GTEST_SKIP() << "no carry-less multiplication on this CPU or build";
  namespace fs = std::filesystem;
  size_t frames = 0;
  for (const auto& e : fs::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    if (!e.is_regular_file()) continue;
    const auto data = testsupport::ReadAll(e.path().string());
    EXPECT_EQ(CRC24QClmul(data), CRC24QSliced(data)) << e.path();
    for (const auto f : testsupport::GoodFrames(data)) {
      const auto body = f.first(f.size() - 3);
      ASSERT_EQ(CRC24QClmul(body), CRC24QSliced(body))
          << e.path() << " frame at " << f.data() - data.data();
      // A good frame with its CRC leaves no remainder.
      ASSERT_EQ(CRC24QClmul(f), 0u) << e.path() << " frame at " << f.data() - data.data();
      ++frames;
    }
  }
  EXPECT_GT(frames, 1000u);
}

}  // namespace
}  // namespace gnss
