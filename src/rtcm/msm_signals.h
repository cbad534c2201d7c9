// The satellite and signal tables of the MSM systems: observation-file style
// satellite codes ("G05", "I01"), RINEX 3 signal codes ("1C") and carrier
// frequencies by signal ID. One table per system, fixed at build time; the
// report's tables (gnss/consts.h) are these.
#pragma once

#include <optional>
#include <string_view>

#include "rtcm/msm.h"

namespace rtcm {

// Satellite code of satellite ID `id` (0..255); the fallback code ("GNN",
// "INN", ...) for IDs outside the system's range, "NNN" for kNone. GPS IDs
// 120..187 are SBAS PRNs ("S20"..). The view points into a static table.
std::string_view MsmSatCode(MsmSystem sys, int id);

// The system's three-letter name as the summary and the JSON write it ("GPS",
// "GLO", "GAL", "SBAS", "QZS", "BDS", "IRN"); "" for kNone.
const char* MsmSystemName(MsmSystem sys);

// RINEX 3 code of signal ID `sig` (1..32); "" where the table has none or the
// ID is outside 1..32.
std::string_view MsmSignalCode(MsmSystem sys, int sig);

// Carrier frequency in Hz of signal ID `sig` (1..32); 0 where there is none.
// GLONASS needs its frequency channel `gloK` (-7..+6; 0 when none is given).
double MsmCarrierHz(MsmSystem sys, int sig, std::optional<int> gloK = std::nullopt);

}  // namespace rtcm
