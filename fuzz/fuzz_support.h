// What the fuzz targets share: a logger that writes nothing (optionally keeping
// the lines of one run) and the framing of a bare message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "util/sprintf.h"

namespace fuzzsupport {

// Formats every call the way a real logger would (so the formatter runs), then
// drops the text unless `keep` is set.
class NullLogger : public logging::ILogger {
 public:
  void Close() override {}
  bool WaitWritten(std::chrono::milliseconds) override { return true; }
  void Log(logging::LogCall call, std::string_view, std::string_view format,
           std::span<const util::Value> values, const std::source_location&) override {
    std::string msg = logging::HasFormat(call)
                          ? (values.empty() ? std::string(format) : util::SprintfV(format, values))
                          : util::JoinValues(values);
    if (keep) lines.push_back(std::move(msg));
  }

  bool keep = false;
  std::vector<std::string> lines;
};

inline NullLogger& InstallNullLogger() {
  static NullLogger* const logger = [] {
    auto* l = new NullLogger();
    logging::SetLogger(l);
    return l;
  }();
  return *logger;
}

// A frame around `payload` as the assembler hands it on: preamble, 10-bit
// length (of at most 1023 bytes of the payload), payload, three CRC bytes (not
// computed: the decoders never look at them).
inline std::vector<uint8_t> FrameOf(const uint8_t* payload, size_t n) {
  std::vector<uint8_t> f;
  f.reserve(n + 6);
  const size_t len = n > 1023 ? 1023 : n;
  f.push_back(0xD3);
  f.push_back(static_cast<uint8_t>(len >> 8));
  f.push_back(static_cast<uint8_t>(len & 0xFF));
  f.insert(f.end(), payload, payload + n);
  f.insert(f.end(), {0, 0, 0});
  return f;
}

// Puts message number `id` into the first 12 bits of the payload of `frame`.
inline void SetMsgId(std::vector<uint8_t>& frame, uint16_t id) {
  while (frame.size() < 5) frame.push_back(0);
  frame[3] = static_cast<uint8_t>(id >> 4);
  frame[4] = static_cast<uint8_t>((frame[4] & 0x0F) | ((id & 0x0F) << 4));
}

}  // namespace fuzzsupport
