// What other observers add to the page: satellite positions, signal quality
// and the link. Plain figures in plain structs, filled by whoever measures them;
// the page draws a chart for each part that holds data and, for one that is
// empty, says in a line what it would need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace html {

// Where a satellite was seen from the station, at any times and as many as
// there are: the page thins them to its time columns.
struct SkyPoint {
  int64_t unixMs = 0;
  float elevationDeg = 0;  // -90..90
  float azimuthDeg = 0;    // 0..360, from north through east
};
struct SatSky {
  std::string sat;  // "G05", as the tracking chart names it
  std::vector<SkyPoint> track;
};

// The RMS of one signal's code multipath, over the whole input.
struct SignalMultipath {
  std::string sat;     // "G05"
  std::string signal;  // "1C"
  double rmsM = 0;
};

// The share of the expected observations that came, per system.
struct SystemCompleteness {
  std::string system;  // "GPS"
  uint64_t expected = 0;
  uint64_t received = 0;
};

// How late messages arrived (live inputs), at any times: thinned to the columns.
struct LatencyPoint {
  int64_t unixMs = 0;
  double seconds = 0;
};

struct PageExtras {
  std::vector<SatSky> sky;
  std::vector<SignalMultipath> multipath;
  std::vector<SystemCompleteness> completeness;
  std::vector<LatencyPoint> latency;
  // Why a part is empty, shown in its place; the page's own line when blank.
  std::string skyNote, qualityNote, latencyNote;
};

}  // namespace html
