// The station's sky from the stream's own broadcast ephemerides and station
// position: at every observation epoch, where each satellite with an
// ephemeris stands (tracked or not), and from that the completeness of the
// observations above an elevation mask (present against expected, per system
// and signal), the satellites above the mask never tracked, each satellite's
// time above the mask and highest elevation, CNR by elevation, and a track of
// each satellite's azimuth and elevation, one point a minute.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "observe/summary_section.h"
#include "orbit/ephemeris_store.h"
#include "orbit/sky_tracker.h"
#include "orbit/topocentric.h"
#include "util/time.h"

namespace rtcm {
struct MsmObservations;
}

namespace observe {

// Where a satellite stands at an epoch, for outputs that write it beside the
// observations (JSON's "az" and "el").
class SkyLookup {
 public:
  virtual ~SkyLookup() = default;
  // None until the stream has given the satellite's ephemeris (within its fit
  // interval of `t`) and a station position.
  virtual std::optional<orbit::AzEl> LookAt(orbit::SatId sat, const util::Time& t) = 0;
};

class SkySection : public SummarySection, public SkyLookup {
 public:
  static constexpr double kDefaultMask = 10;  // degrees
  // Points of a track at most: twelve hours of minutes, 5.8 kB.
  static constexpr size_t kTrackPoints = 720;

  explicit SkySection(double maskDeg = kDefaultMask);

  void OnEvent(const gnss::AnalysisEvent& e) override;
  std::vector<std::string> Lines() const override;
  void Json(JsonOut& out) const override;
  // "completeness" (percent of all systems) and "completeness X" for each
  // system X (G, R, E, J, C, I) the stream observes; none without elevations.
  void Figures(std::vector<Figure>& out) const override;
  std::optional<orbit::AzEl> LookAt(orbit::SatId sat, const util::Time& t) override;

  // Eight bytes: a day of a hundred satellites' tracks is a megabyte.
  struct TrackPoint {
    int32_t minute = 0;  // since 1970
    uint16_t az100 = 0;  // azimuth, 0.01°
    int16_t el100 = 0;   // elevation, 0.01°
    util::Time Minute() const { return util::Time{int64_t{minute} * 60, 0}; }
    double Az() const { return az100 / 100.0; }
    double El() const { return el100 / 100.0; }
  };
  // A satellite's azimuth and elevation at its first epoch of every `step`
  // minutes it had an ephemeris in, in the order of the epochs (a drawing of
  // the sky). A full track drops every second point and doubles its step, so
  // it spans the whole input.
  struct Track {
    std::vector<TrackPoint> points;
    int32_t step = 1;  // minutes
  };
  const std::map<orbit::SatId, Track>& Tracks() const { return tracks_; }

  // Observations present and expected above the mask, per system and signal.
  struct Completeness {
    uint64_t present = 0;
    uint64_t expected = 0;
    double Percent() const { return expected ? 100.0 * present / expected : 0; }
  };
  // Systems (letters) in order, each signal (its code) in order; "" for a
  // system's total; the whole under system 0.
  std::map<char, std::map<std::string, Completeness>> CompletenessTable() const;
  // Satellites that stood above the mask and were never observed.
  std::vector<orbit::SatId> NeverTracked() const;
  // No elevations: said why ("" when there are).
  std::string Missing() const;

 private:
  static constexpr int kSystems = 6;  // G R E J C I
  static constexpr int kBins = 9;     // CNR by 10° of elevation

  struct SatStats {
    bool placed = false;  // had an ephemeris at some epoch
    double secondsAbove = 0;
    double maxSinEl = -1;
    bool above = false;  // stood above the mask at some epoch
    bool tracked = false;
    bool unhealthy = false;          // positioned from an ephemeris that says so
    int32_t lastMinute = INT32_MIN;  // of the last epoch it had a place at
  };
  struct CnrBin {
    double sum = 0;
    uint64_t n = 0;
  };
  struct SystemStats {
    uint64_t expected = 0;  // satellites above the mask, summed over epochs
    // By signal ID 1..32 (index 0 unused).
    std::array<uint64_t, 33> present{};
    std::array<std::array<CnrBin, kBins>, 33> cnr{};
    uint32_t signals = 0;  // bit s-1: signal ID s was observed
  };
  // A satellite's place at the current epoch, valid when `epoch` is its number.
  struct EpochPlace {
    uint64_t epoch = 0;
    orbit::SkyTracker::Place place;
    uint32_t counted = 0;  // signals counted at this epoch
  };
  static constexpr size_t kSlots = kSystems * 64;

  void observations(const rtcm::MsmObservations& m, const util::Time& t);
  // Places every satellite for epoch `t` unless it is the current one.
  void beginEpoch(const util::Time& t);
  void setStation(const orbit::Vec3& ecef, bool fromArp);
  // Adds the satellite's place at `minute` (since 1970) to its track when a
  // new step begins.
  void track(orbit::SatId sat, int32_t minute, const orbit::SkyTracker::Place& place);
  std::vector<orbit::SatId> placedSats() const;

  double mask_;
  double sinMask_;
  std::array<double, kBins> sinBins_{};  // sine of 10°, 20°, … 80°, and beyond 1
  orbit::EphemerisStore store_;
  orbit::SkyTracker tracker_;
  bool stationFromArp_ = false;  // 1005/1006, which 1032 does not replace
  bool anyEphemeris_ = false;
  bool anyObservation_ = false;

  bool inEpoch_ = false;
  util::Time epoch_;
  uint64_t epochs_ = 0;
  uint64_t epochsWithLooks_ = 0;
  std::array<EpochPlace, kSlots> places_{};
  std::array<SatStats, kSlots> sats_{};
  std::array<SystemStats, kSystems> systems_{};
  std::map<orbit::SatId, Track> tracks_;
};

}  // namespace observe
