// Where a stream lies on the calendar, from the messages that say it: 1013's
// date, or the week and reference time of a GPS, BeiDou or Galileo ephemeris.
// Times of week alone (MSM, legacy observables) cannot say which week it is.
#pragma once

#include <cstdint>
#include <optional>

#include "rtcm/message.h"
#include "util/time.h"

namespace rtcm {

struct TimeHint {
  uint16_t msg = 0;  // the message that gave it
  int64_t week = 0;  // GPS week
  util::Time time;   // an instant inside the data's week (UTC calendar, as the report's times)
};

// The hint of a decoded record, when it carries one and decoded whole. An
// ephemeris week number counts modulo 1024 (GPS), 8192 (BeiDou) or 4096
// (Galileo): it is taken as the latest such week not after `now`, since data
// do not come from the future.
std::optional<TimeHint> TimeHintOf(const Decoded& d, util::Time now);

}  // namespace rtcm
