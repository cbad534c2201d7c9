// Helpers for the decoder tests: a bit writer to build messages field by field,
// frame wrapping and scanning with a CRC-24Q of our own, file reading and a
// logger that keeps every line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "util/sprintf.h"

namespace gnss::testing {

// Appends big-endian bit fields.
class BitWriter {
 public:
  BitWriter& Put(uint64_t v, int len) {
    for (int i = len - 1; i >= 0; --i) PutBit((v >> i) & 1u);
    return *this;
  }
  BitWriter& PutS(int64_t v, int len) { return Put(static_cast<uint64_t>(v), len); }
  BitWriter& PutBytes(std::string_view s) {
    for (unsigned char c : s) Put(c, 8);
    return *this;
  }
  size_t Bits() const { return bits_; }
  // The bits written, the last byte padded with zeros.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void PutBit(unsigned b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

inline uint32_t Crc24q(std::span<const uint8_t> data) {
  uint32_t crc = 0;
  for (uint8_t b : data) {
    crc ^= static_cast<uint32_t>(b) << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      if (crc & 0x1000000u) crc ^= 0x1864CFBu;
    }
  }
  return crc & 0xFFFFFFu;
}

// preamble, length, payload, CRC.
inline std::vector<uint8_t> MakeFrame(std::span<const uint8_t> payload) {
  std::vector<uint8_t> f(3 + payload.size());
  f[0] = 0xD3;
  f[1] = static_cast<uint8_t>((payload.size() >> 8) & 3);
  f[2] = static_cast<uint8_t>(payload.size() & 0xFF);
  std::copy(payload.begin(), payload.end(), f.begin() + 3);
  const uint32_t crc = Crc24q(f);
  f.push_back(static_cast<uint8_t>(crc >> 16));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(static_cast<uint8_t>(crc));
  return f;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every frame of `data` whose CRC matches, as the frame assembler finds them: a
// byte that cannot start a frame is dropped; a rejected or failed candidate is
// searched again from the byte after its preamble.
inline std::vector<std::span<const uint8_t>> ScanFrames(std::span<const uint8_t> data) {
  std::vector<std::span<const uint8_t>> frames;
  size_t i = 0;
  // Any offset outside a good frame may start one.
  while (i + 3 <= data.size()) {
    if (data[i] != 0xD3 || data[i + 1] > 3) {
      ++i;
      continue;
    }
    const size_t len = ((data[i + 1] << 8) | data[i + 2]) & 0x3FF;
    if (i + len + 6 > data.size()) {
      ++i;
      continue;
    }
    const auto f = data.subspan(i, len + 6);
    const uint32_t crc = (uint32_t{f[len + 3]} << 16) | (uint32_t{f[len + 4]} << 8) | f[len + 5];
    if (Crc24q(f.first(len + 3)) == crc) {
      frames.push_back(f);
      i += len + 6;
    } else {
      ++i;
    }
  }
  return frames;
}

inline int MsgNumber(std::span<const uint8_t> frame) {
  return frame.size() < 5 ? -1 : (frame[3] << 4) | (frame[4] >> 4);
}

// Keeps every logged line (level and text) while installed.
class CaptureLogger : public logging::ILogger {
 public:
  struct Line {
    logging::LogLevel level;
    std::string text;
  };
  CaptureLogger() { logging::SetLogger(this); }
  ~CaptureLogger() override { logging::SetLogger(nullptr); }

  void Close() override {}
  bool WaitWritten(std::chrono::milliseconds) override { return true; }
  void Log(logging::LogCall call, std::string_view, std::string_view format,
           std::span<const util::Value> values, const std::source_location&) override {
    std::lock_guard<std::mutex> l(mu_);
    lines_.push_back({logging::LevelOf(call), logging::HasFormat(call)
                                                  ? util::SprintfV(format, values)
                                                  : util::JoinValues(values)});
  }
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> l(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<Line> lines_;
};

}  // namespace gnss::testing

namespace gnss::testing {

// An MSM header; `cells` holds the cell-mask bits in the order sent.
struct MsmHead {
  int msgid = 1077;
  int staid = 0;
  uint32_t epoch = 0;
  int multi = 0;
  int iods = 0;
  int clk = 0;
  int ext = 0;
  int smooth = 0;
  int interval = 0;
  std::vector<int> sats;  // IDs 1..64
  std::vector<int> sigs;  // IDs 1..32
  std::vector<int> cells;
};

inline void PutMsmHead(BitWriter& w, const MsmHead& h) {
  w.Put(h.msgid, 12).Put(h.staid, 12).Put(h.epoch, 30).Put(h.multi, 1).Put(h.iods, 3).Put(0, 7);
  w.Put(h.clk, 2).Put(h.ext, 2).Put(h.smooth, 1).Put(h.interval, 3);
  uint64_t sm = 0;
  for (int s : h.sats) sm |= uint64_t{1} << (64 - s);
  uint32_t gm = 0;
  for (int g : h.sigs) gm |= uint32_t{1} << (32 - g);
  w.Put(sm, 64).Put(gm, 32);
  for (int c : h.cells) w.Put(c, 1);
}

}  // namespace gnss::testing
