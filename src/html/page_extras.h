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
  // When any of its signals slipped (Unix ms, in order): marked on the track
  // at the point whose step holds the time, once per point.
  std::vector<int64_t> slipsMs;
};

// The RMS of one signal's code multipath, over the whole input.
struct SignalMultipath {
  std::string sat;     // "G05"
  std::string signal;  // "1C"
  double rmsM = 0;
};

// The share of the expected observations that came, per system and signal.
struct SystemCompleteness {
  std::string system;  // "GPS"
  std::string signal;  // "1C"; empty for the whole system
  uint64_t expected = 0;
  uint64_t received = 0;
};

// How late a system's messages arrived (live inputs): at each point the median
// of those since the point before, by the time of arrival.
struct LatencyPoint {
  int64_t unixMs = 0;
  double seconds = 0;
};
struct SystemLatency {
  std::string system;  // "GPS"
  std::vector<LatencyPoint> points;
};

// A time the link was out, by the time of arrival: no byte came (msg 0), or a
// message type fell silent. An open one lasts to the page's writing.
struct OutageSpan {
  uint16_t msg = 0;
  int64_t startMs = 0, endMs = 0;
  bool open = false;
};

// One -check threshold's verdict, as standard error says it.
struct CheckVerdict {
  std::string text;  // "check slips/h<=10: 12.5, failed"
  bool failed = false;
  bool measured = true;
};

struct PageExtras {
  std::vector<SatSky> sky;
  std::vector<SignalMultipath> multipath;
  std::vector<SystemCompleteness> completeness;
  std::vector<SystemLatency> latency;
  std::vector<OutageSpan> outages;
  std::vector<CheckVerdict> checks;  // empty without -check
  // Why a part is empty, shown in its place; the page's own line when blank.
  std::string skyNote, qualityNote, latencyNote;
};

}  // namespace html
