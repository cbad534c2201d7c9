// An independent, deliberately plain RTCM 3 frame scanner for checking the
// assembler: bitwise CRC, index arithmetic over the whole buffer.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

inline uint32_t BitwiseCrc24Q(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(p[i]) << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

struct ScanCounts {
  size_t good = 0;
  size_t crc_fail = 0;
  std::vector<int> good_ids;  // message numbers of good frames, in order
};

// Every offset is tried as a preamble unless it lies inside a good frame: after a
// rejected second byte or a CRC failure the search goes on at the byte after the
// candidate's preamble, and so after a candidate that the end cuts off.
inline ScanCounts ScanFrames(const std::vector<uint8_t>& d) {
  ScanCounts c;
  size_t i = 0;
  while (i < d.size()) {
    if (d[i] != 0xD3) { ++i; continue; }
    if (i + 1 < d.size() && d[i + 1] > 3) { ++i; continue; }
    if (i + 3 > d.size()) { ++i; continue; }
    const size_t len = ((d[i + 1] & 3u) << 8) | d[i + 2];
    if (i + len + 6 > d.size()) { ++i; continue; }
    const uint32_t want = (static_cast<uint32_t>(d[i + 3 + len]) << 16) |
                          (static_cast<uint32_t>(d[i + 4 + len]) << 8) | d[i + 5 + len];
    if (BitwiseCrc24Q(&d[i], len + 3) == want) {
      ++c.good;
      // Bits 24-35; for very short frames they lie in the CRC bytes.
      c.good_ids.push_back((d[i + 3] << 4) | (d[i + 4] >> 4));
      i += len + 6;
    } else {
      ++c.crc_fail;
      ++i;
    }
  }
  return c;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string DataPath(const std::string& name) {
  return std::string(RTCMSCOPE_TEST_DATA_DIR) + "/" + name;
}

}  // namespace testsupport
