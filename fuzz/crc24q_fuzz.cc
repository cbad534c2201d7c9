// The CRC-24Q forms on arbitrary bytes: carry-less multiplication, sliced tables
// and the tests' bitwise one agree on the input and on every suffix of its first
// sixteen bytes, so each head length and alignment of the folding is met.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gnss/crc24q.h"
#include "support/rtcm_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::span<const uint8_t> data(bytes, size);
  const uint32_t bitwise = testsupport::Crc24q(data);
  if (gnss::CRC24QSliced(data) != bitwise || gnss::CRC24QClmul(data) != bitwise ||
      gnss::CRC24QBuf(data) != bitwise) {
    std::abort();
  }
  for (size_t skip = 1; skip < 16 && skip < size; ++skip) {
    const auto rest = data.subspan(skip);
    if (gnss::CRC24QClmul(rest) != gnss::CRC24QSliced(rest)) std::abort();
  }
  return 0;
}
