// What the analyzer tells its observers (the summary, the JSON writer): every
// good frame with its decoded records, every CRC failure, every run of bytes
// outside good frames and the incomplete frame at the end of the input, each
// with its place in the input. Events come in input order: their offsets never
// decrease.
#pragma once

#include <cstdint>
#include <span>

#include "util/time.h"

namespace rtcm {
struct Decoded;
class GloChannels;
}  // namespace rtcm

namespace gnss {

struct GnssStation;
struct Gnss1033Rec;
struct RtcmRawMsmHeader;
struct RtcmRawMsm4;
struct RtcmRawMsm7;
struct RtcmRawMsmObs;

enum class EventKind : uint8_t {
  kFrame,      // a frame whose CRC matched
  kCrcError,   // a candidate frame whose CRC did not match
  kSkipped,    // bytes outside good frames, up to the next event
  kTruncated,  // a candidate frame that the end of the input cut off
};

// A good frame and what was decoded from it. Pointers are null where the
// message has no such record or it was not decoded; all of it, the frame bytes
// included, is valid only during the call.
struct FrameInfo {
  std::span<const uint8_t> frame;  // preamble to the last CRC byte
  uint16_t msgid = 0;
  // The time of week (ms) the report gives this message: an MSM4/MSM7 its own,
  // any other message that of the last MSM4/MSM7 before it (0 before the first).
  uint32_t tow = 0;
  // The instant the message's time falls on: an MSM's own time of week (any MSM
  // number), any other message's `tow`, each placed as the report places them
  // (following the data from -rtcm-start or the clock); before the first
  // MSM4/MSM7, for a message without its own, the reference itself.
  util::Time time;
  // An MSM whose epoch time lies outside its field's range: it has no time
  // (`time` is that of the message before it).
  bool timeOutOfRange = false;
  bool reported = false;  // the report filter let the message's lines through
  // The decoder stopped early (message shorter than its fields): the records
  // hold what was read before that.
  bool decodeFailed = false;

  const GnssStation* station = nullptr;     // 1005, 1006
  const Gnss1033Rec* descriptor = nullptr;  // 1007, 1008 (the fields they carry), 1033
  // MSM1..MSM7 of the six systems: the header, when it decoded (its own time of
  // week is msmHeader->GetTOW()).
  const RtcmRawMsmHeader* msmHeader = nullptr;
  // MSM4/MSM7 bodies, when decoded (for a report line or an observer that asked).
  const RtcmRawMsm4* msm4 = nullptr;
  const RtcmRawMsm7* msm7 = nullptr;
  const RtcmRawMsmObs* obs = nullptr;
  // The rtcm layer's record (MSM1..MSM7 of every system, ephemerides, legacy
  // observables, system messages), for observers that asked for bodies
  // (DecodeForEvents); a failure there sets decodeFailed too, except for
  // MSM4/MSM7, whose flag stays the report decoder's.
  const rtcm::Decoded* decoded = nullptr;
  // The GLONASS frequency channels the stream has given up to and with this
  // frame (MSM5/MSM7 satellite info, 1020), kept by the analyzer.
  const rtcm::GloChannels* gloChannels = nullptr;
};

struct AnalysisEvent {
  EventKind kind = EventKind::kFrame;
  uint64_t offset = 0;  // first byte in the input
  uint64_t length = 0;  // bytes
  // kCrcError: the CRC computed over the candidate and the one it carried.
  uint32_t crcComputed = 0;
  uint32_t crcReceived = 0;
  // kTruncated: the length the candidate declared (0 when its header was cut off too).
  uint64_t declaredLength = 0;
  const FrameInfo* frame = nullptr;  // kFrame only
};

}  // namespace gnss
