// The tests' own view of RTCM 3 framing, independent of the assembler it
// checks: a bitwise CRC-24Q, a deliberately plain scanner with index arithmetic
// over the whole buffer, and reading the captures in tests/data.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace testsupport {

// CRC-24Q bit by bit, as the format defines it.
inline uint32_t Crc24q(std::span<const uint8_t> data) {
  uint32_t crc = 0;
  for (uint8_t b : data) {
    crc ^= static_cast<uint32_t>(b) << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      if (crc & 0x1000000u) crc ^= 0x1864CFBu;
    }
  }
  return crc & 0xFFFFFFu;
}

struct ScanCounts {
  size_t good = 0;
  size_t crc_fail = 0;
  std::vector<int> good_ids;         // message numbers of good frames, in order
  std::vector<size_t> good_offsets;  // where they start
  std::vector<size_t> good_lengths;
  std::vector<size_t> crc_offsets;  // where the candidates that failed their CRC start
  // Bytes inside no good frame and not in the incomplete tail.
  size_t skipped_bytes = 0;
  // The incomplete tail: the first candidate cut off by the end that starts
  // after every good frame and CRC failure.
  bool truncated = false;
  size_t tail_offset = 0;
  size_t tail_bytes = 0;
};

// Every offset is tried as a preamble unless it lies inside a good frame: after a
// rejected second byte or a CRC failure the search goes on at the byte after the
// candidate's preamble, and so after a candidate that the end cuts off.
inline ScanCounts ScanFrames(std::span<const uint8_t> d) {
  ScanCounts c;
  std::vector<size_t> cut;  // candidates the end cut off
  size_t i = 0;
  while (i < d.size()) {
    if (d[i] != 0xD3) {
      ++i;
      continue;
    }
    if (i + 1 < d.size() && d[i + 1] > 3) {
      ++i;
      continue;
    }
    if (i + 3 > d.size()) {
      cut.push_back(i);
      ++i;
      continue;
    }
    const size_t len = ((d[i + 1] & 3u) << 8) | d[i + 2];
    if (i + len + 6 > d.size()) {
      cut.push_back(i);
      ++i;
      continue;
    }
    const uint32_t want = (static_cast<uint32_t>(d[i + 3 + len]) << 16) |
                          (static_cast<uint32_t>(d[i + 4 + len]) << 8) | d[i + 5 + len];
    if (Crc24q(d.subspan(i, len + 3)) == want) {
      ++c.good;
      // Bits 24-35; for very short frames they lie in the CRC bytes.
      c.good_ids.push_back((d[i + 3] << 4) | (d[i + 4] >> 4));
      c.good_offsets.push_back(i);
      c.good_lengths.push_back(len + 6);
      i += len + 6;
    } else {
      ++c.crc_fail;
      c.crc_offsets.push_back(i);
      ++i;
    }
  }
  size_t lastEvent = 0;
  bool anyEvent = false;
  if (!c.good_offsets.empty()) {
    lastEvent = c.good_offsets.back();
    anyEvent = true;
  }
  if (!c.crc_offsets.empty() && (!anyEvent || c.crc_offsets.back() > lastEvent)) {
    lastEvent = c.crc_offsets.back();
    anyEvent = true;
  }
  for (size_t k : cut) {
    if (anyEvent && k <= lastEvent) continue;
    c.truncated = true;
    c.tail_offset = k;
    c.tail_bytes = d.size() - k;
    break;
  }
  size_t inFrames = 0;
  for (size_t n : c.good_lengths) inFrames += n;
  c.skipped_bytes = d.size() - inFrames - c.tail_bytes;
  return c;
}

// The good frames of `data` that ScanFrames finds, in order, as views into it.
inline std::vector<std::span<const uint8_t>> GoodFrames(std::span<const uint8_t> data) {
  const ScanCounts c = ScanFrames(data);
  std::vector<std::span<const uint8_t>> frames;
  frames.reserve(c.good);
  for (size_t k = 0; k < c.good; ++k)
    frames.push_back(data.subspan(c.good_offsets[k], c.good_lengths[k]));
  return frames;
}

// The message number of a frame; -1 when it is too short to hold one.
inline int MsgNumber(std::span<const uint8_t> frame) {
  return frame.size() < 5 ? -1 : (frame[3] << 4) | (frame[4] >> 4);
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string DataPath(const std::string& name) {
  return std::string(RTCMSCOPE_TEST_DATA_DIR) + "/" + name;
}

// A capture of tests/data as text, and how many good frames some bytes hold.
inline std::string CaptureText(const char* name) {
  const auto b = ReadAll(DataPath(name));
  return std::string(b.begin(), b.end());
}

inline size_t GoodFrameCount(const std::string& bytes) {
  return ScanFrames(std::vector<uint8_t>(bytes.begin(), bytes.end())).good;
}

}  // namespace testsupport
