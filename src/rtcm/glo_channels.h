// The GLONASS frequency channels a stream has told so far, by slot, whatever
// station sent them: from the extended satellite info of MSM5/MSM7 and from
// 1020 ephemerides. Phases in cycles of messages that carry no channel (MSM1..4,
// MSM6) take it from here; the latest word on a slot wins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rtcm/message.h"

namespace rtcm {

class GloChannels {
 public:
  enum class Source : uint8_t { kNone, kMsm, kEphemeris };
  struct Channel {
    int k = 0;  // -7..+6
    Source from = Source::kNone;
  };

  // Takes the channels `r` gives (GLONASS MSM5/MSM7 satellites read whole, a
  // 1020 read whole); anything else leaves the table as it was.
  void Note(const Decoded& d);
  void Set(int slot, int k, Source from);
  // The channel of slot `slot` (1..64); none when the stream gave none.
  std::optional<Channel> Of(int slot) const;
  void Clear() { slots_ = {}; }

 private:
  std::array<Channel, 64> slots_{};
};

// "msm", "1020"; "" for kNone.
const char* SourceName(GloChannels::Source s);

}  // namespace rtcm
