#include "input/source_loop.h"

#include <array>

#include "util/stop_flag.h"

namespace input {

namespace {

// Reads until the source ends, fails or a stop comes.
void Loop(ByteSource& source, const std::function<void(std::span<const uint8_t>)>& onBytes,
          const std::function<void()>& onBreak, const std::function<void(bool ended)>& onTick,
          PumpResult& result) {
  std::array<uint8_t, 4096> buf;
  for (;;) {
    if (util::StopRequested()) {
      result.stopped = true;
      return;
    }
    const ReadOutcome r = source.Read(buf, kReadWait);
    switch (r.status) {
      case ReadStatus::kData:
        onBytes(std::span<const uint8_t>(buf.data(), r.size));
        result.count += static_cast<int64_t>(r.size);
        break;
      case ReadStatus::kBreak:
        onBreak();
        break;
      case ReadStatus::kRetry:
        break;
      case ReadStatus::kEnd:
        return;
      case ReadStatus::kError:
        result.error = r.error;
        return;
    }
    if (onTick) onTick(false);
  }
}

}  // namespace

PumpResult Pump(ByteSource& source, const std::function<void(std::span<const uint8_t>)>& onBytes,
                const std::function<void()>& onBreak,
                const std::function<void(bool ended)>& onTick) {
  PumpResult result;
  Loop(source, onBytes, onBreak, onTick, result);
  if (onTick) onTick(true);
  return result;
}

}  // namespace input
