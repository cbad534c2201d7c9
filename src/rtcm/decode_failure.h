// Why a decoder stopped, as a value: decoders never throw and never log.
#pragma once

#include <cstdint>

namespace rtcm {

struct DecodeFailure {
  enum class Reason : uint8_t {
    kShort,  // the message ends inside its fields (a count that promises
             // more entries than it holds ends so too)
    kLong,   // a byte behind the fields is not zero (zero bytes are padding)
    kCells,  // an MSM's satellite and signal masks give more than 64 cells
  };
  Reason reason = Reason::kShort;
  uint32_t stoppedAtBit = 0;  // where the first field not read began
  uint32_t messageBits = 0;   // the message's length
  // Fields of the record's table that hold what was sent (the rest are zero);
  // for lists, the entries read whole.
  uint16_t fieldsRead = 0;
};

const char* ReasonName(DecodeFailure::Reason r);

}  // namespace rtcm
