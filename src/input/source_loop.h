// The loop that moves bytes from a source into the analysis.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "input/byte_source.h"

namespace input {

// The longest a single read waits, so that a stop request is seen promptly.
inline constexpr std::chrono::milliseconds kReadWait{200};

struct PumpResult {
  int64_t count = 0;     // bytes handed to onBytes
  std::string error;     // the source's failure; empty at its end or on a stop
  bool stopped = false;  // a stop request ended the loop
};

// Reads `source` until it ends, fails or a stop is requested (looked at between
// reads), giving every arrival to `onBytes` as it comes and calling `onBreak`
// where the stream was cut and restarted. `onTick` (optional) is called after
// every read, data or not, so at least every kReadWait while the source is
// silent: onTick(false); and onTick(true) once when the loop ends.
PumpResult Pump(ByteSource& source, const std::function<void(std::span<const uint8_t>)>& onBytes,
                const std::function<void()>& onBreak,
                const std::function<void(bool ended)>& onTick = {});

}  // namespace input
