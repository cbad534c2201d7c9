// One broadcast ephemeris of the rtcm layer as a RINEX 3.05 navigation record,
// and the key that tells a new broadcast from a repeated one.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "rtcm/message.h"
#include "util/time.h"

namespace rinex {

// What a record needs beyond its message.
struct NavContext {
  // The instant of the data the message came with (GPS time on the UTC
  // calendar, as the analyzer places times): it resolves the week numbers the
  // messages send modulo 1024, 4096 or 8192, dates GLONASS's times of day and
  // stands for the transmission time.
  util::Time data_time;
  int leap_seconds = 18;  // GPS - UTC, for GLONASS's UTC-based times
};

// A satellite's broadcast: system letter, satellite, message, issue of data and
// reference time. A repeated broadcast has the key of the one before it.
using NavKey = std::tuple<char, int, int, int64_t, double>;

std::optional<NavKey> KeyOf(const rtcm::Record& r);

// The message type of RINEX 4's record line "> EPH G01 LNAV": LNAV (GPS,
// QZSS, NavIC), INAV and FNAV (Galileo), D1 and D2 (BeiDou MEO/IGSO and GEO),
// FDMA (GLONASS); "" for a record that is no ephemeris.
const char* NavMessageType(const rtcm::Record& r);

// The record's lines (each ending in '\n'); empty for a record that is no
// ephemeris.
std::string NavRecordText(const rtcm::Record& r, const NavContext& ctx);

}  // namespace rinex
