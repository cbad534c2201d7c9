#include "gnss/bits.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/fault.h"

namespace gnss {
namespace {

TEST(Bits, FieldsOfD300) {
  const std::vector<uint8_t> b = {0xD3, 0x00};
  EXPECT_EQ(GetBitU64(b, 0, 8), 211u);
  EXPECT_EQ(GetBitI32(b, 0, 8), -45);
  EXPECT_EQ(GetBitU64(b, 1, 7), 83u);
  EXPECT_EQ(GetBitI32(b, 1, 7), -45);  // the field's own top bit is the sign
  EXPECT_EQ(GetBitU(b, 4, 8), 0x30u);  // spans both bytes
  EXPECT_EQ(GetBitU8(b, 0, 0), 0u);
  EXPECT_EQ(GetBitI32(b, 3, 0), 0);
  EXPECT_EQ(GetBitI16(b, 0, 8), -45);
  EXPECT_EQ(GetBitU16(b, 0, 16), 0xD300u);
}

TEST(Bits, MessageNumberOfFrame) {
  // Frame of a 1005 message: the number spans bytes 3 and 4.
  const std::vector<uint8_t> f = {0xD3, 0x00, 0x13, 0x3E, 0xD0, 0x00};
  EXPECT_EQ(GetBitU16(f, 24, 12), 1005u);
}

TEST(Bits, WideAndSignedFields) {
  // 38-bit field with its top bit set, starting at bit 2.
  std::vector<uint8_t> b(6, 0);
  b[0] = 0x20;  // bit 2 set: the top bit of the field
  EXPECT_EQ(GetBitI64(b, 2, 38), -(int64_t{1} << 37));
  const std::vector<uint8_t> ff(9, 0xFF);
  EXPECT_EQ(GetBitI64(ff, 2, 38), -1);
  EXPECT_EQ(GetBitI64(ff, 0, 64), -1);  // as wide as the result: returned as it is
  EXPECT_EQ(GetBitI32(ff, 0, 32), -1);
  EXPECT_EQ(GetBitU64(ff, 0, 64), ~uint64_t{0});
  // Over 64 bits only the last 64 remain.
  std::vector<uint8_t> w(9, 0);
  w[0] = 0xFF;
  w[8] = 0x01;
  EXPECT_EQ(GetBitU64(w, 0, 72), 1u);
  EXPECT_EQ(GetBitU(ff, 4, 40), 0xFFFFFFFFu);  // kept to the low 32 bits
  const std::vector<uint8_t> pos = {0x7F, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(GetBitI32(pos, 0, 32), 0x7FFFFFFF);
  EXPECT_EQ(GetBitI32(pos, 1, 31), -1);
}

TEST(Bits, EveryFieldMatchesBitByBitReading) {
  // Inside the buffer a field is read in one load, near its end byte by byte:
  // both must give what reading single bits gives, for every place and width.
  std::vector<uint8_t> b(24);
  uint32_t x = 0x9E3779B9u;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  for (size_t len = 0; len <= 64; ++len) {
    for (size_t pos = 0; pos + len <= b.size() * 8; ++pos) {
      uint64_t want = 0;
      for (size_t i = pos; i < pos + len; ++i)
        want = (want << 1) | ((b[i / 8] >> (7 - i % 8)) & 1u);
      ASSERT_EQ(GetBitU64(b, pos, len), want) << "pos " << pos << " len " << len;
    }
  }
}

TEST(Bits, ReadPastEndFaults) {
  const std::vector<uint8_t> b = {0xAB, 0xCD};
  EXPECT_EQ(GetBitU(b, 0, 16), 0xABCDu);  // up to the last bit: fine
  EXPECT_EQ(GetBitU(b, 15, 1), 1u);
  EXPECT_THROW(GetBitU(b, 1, 16), util::Fault);
  EXPECT_THROW(GetBitU(b, 16, 1), util::Fault);
  EXPECT_THROW(GetBitI64(b, 100, 38), util::Fault);
  EXPECT_THROW(GetBitU(std::span<const uint8_t>(), 0, 1), util::Fault);
  try {
    GetBitU(b, 10, 8);
    FAIL();
  } catch (const util::Fault& f) {
    EXPECT_NE(f.Message().find("index out of range [2] with length 2"), std::string::npos)
        << f.Message();
  }
}

}  // namespace
}  // namespace gnss
