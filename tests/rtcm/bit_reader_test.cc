#include "rtcm/bit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/rtcm_build.h"

namespace {

using rtcm::BitReader;
using testsupport::BitWriter;

// Fields written at odd offsets across byte boundaries read back as written,
// in every coding.
TEST(BitReader, ReadsWhatTheWriterPut) {
  BitWriter w;
  w.Put(5, 3).Put(0xABC, 12).PutS(-3, 7).Put(0x123456789ABCDEFull, 64);
  w.Put(1, 1).Put(0x1F, 5);         // sign-magnitude -31 in 6 bits
  w.Put(0, 1).Put(0x2A, 5);         // +42
  w.PutS(-(int64_t{1} << 37), 38);  // the most negative 38-bit value
  w.PutS(int64_t{-1}, 64);
  BitReader r(w.Bytes());
  EXPECT_EQ(r.U(3), 5u);
  EXPECT_EQ(r.U(12), 0xABCu);
  EXPECT_EQ(r.S(7), -3);
  EXPECT_EQ(r.U(64), 0x123456789ABCDEFull);
  EXPECT_EQ(r.SignMagnitude(6), -31);
  EXPECT_EQ(r.SignMagnitude(6), 10);
  EXPECT_EQ(r.S(38), -(int64_t{1} << 37));
  EXPECT_EQ(r.S(64), -1);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.Position(), w.Bits());
}

// A field past the end reads 0, and so does every field after it, even one
// that would fit in the bytes left; the stop is where that field began.
TEST(BitReader, StopsAtTheFirstFieldPastTheEnd) {
  const std::vector<uint8_t> msg = {0xFF, 0xFF};
  BitReader r(msg);
  EXPECT_EQ(r.U(10), 0x3FFu);
  EXPECT_EQ(r.U(7), 0u);  // needs 17 bits of 16
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U(1), 0u);
  EXPECT_EQ(r.StoppedAt(), 10u);
  EXPECT_EQ(r.MessageBits(), 16u);

  BitReader tooWide(msg);
  EXPECT_EQ(tooWide.U(65), 0u);
  EXPECT_FALSE(tooWide.ok());
}

}  // namespace
