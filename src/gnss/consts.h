// Satellite and signal tables: observation-file style satellite codes ("G05"),
// signal codes ("1C") and carrier wavelengths by system, signal ID and satellite.
// All tables are constant and fixed at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gnss/navi_sys.h"

namespace gnss {

constexpr double kSpeedOfLight = 299792458.0;  // m/s

// Satellite code of satellite ID `satid` (1..64) of system `sys`; the fallback
// code ("GNN", "RNN", ...) for IDs outside the system's range, "NNN" for an
// unknown system. The view points into a static table.
std::string_view GetPrnStrCode(uint8_t satid, NaviSys sys);

// Signal code of signal slot `slot` (signal ID - 1, 0..31); "" where the table
// has none, "NNN" for an unknown system or a slot outside 0..31.
std::string_view GetSignCode(NaviSys sys, int slot);

// Carrier wavelength in metres of signal ID `sigid` (1..32) of satellite `satid`;
// 0 when there is none. For GLONASS the frequency number `gloK` is used when it
// is known (broadcast by the satellite), else the fixed table of slots 1..26.
double SigWaveLen(NaviSys sys, int sigid, int satid, std::optional<int> gloK = std::nullopt);

// GLONASS frequency number of slot 1..26 from the fixed table; nullopt otherwise.
std::optional<int> GloSlotFreqNum(int slot);

// "1C(02) 2W(10) ..." for the signals of `sigMask` (most significant bit = ID 1).
std::string PrintRtcmInfoFromMask(NaviSys sys, uint32_t sigMask);
// The same text appended to `out`.
void AppendRtcmInfoFromMask(std::string& out, NaviSys sys, uint32_t sigMask);

}  // namespace gnss
