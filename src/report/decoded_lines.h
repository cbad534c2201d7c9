// -decode-all: report lines for the messages the rtcm layer decodes
// (ephemerides, legacy observables, 1013, 1029, 1032, 1230, SSR, IGS SSR,
// proprietary numbers), in the report's own style: a main line
// "msgid:N, t:..., name:value, ..." and, where a message has satellites, a
// "details:" line with one line per satellite (legacy observables in the
// columns of the MSM4/MSM7 details, blank where the message carries nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "gnss/analyzer.h"
#include "rtcm/message.h"
#include "util/time.h"

namespace report {

// Fills `out` with the lines of `d`; false for a message that keeps its
// unsupported line (one cut short, or a number without a record). `ref` dates
// the times of week; `lastTow` is the last MSM's, whose time the lines give
// (a GLONASS time of day is placed in the day nearest to it).
bool DecodedLines(const rtcm::Decoded& d, uint16_t msgid, const util::Time& ref, uint32_t lastTow,
                  std::vector<gnss::GnssRtcmAnalyzer::DecodedLine>& out);

}  // namespace report
