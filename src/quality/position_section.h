// The summary's section on the station's position: every change of the
// coordinates that 1005/1006 (per reference station) and 1032 (per station and
// physical station) give, above 1 cm, with its size; the first few kept, all
// counted. With a reference position (a caster table's latitude and longitude),
// the distance of the last one from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "observe/summary_section.h"

namespace quality {

class PositionSection : public observe::SummarySection {
 public:
  static constexpr double kChangeM = 0.01;
  static constexpr size_t kChangesKept = 10;

  // `refLatLon`: degrees, from a caster's table; none without one.
  explicit PositionSection(std::optional<std::pair<double, double>> refLatLon = std::nullopt)
      : ref_(refLatLon) {}

  void OnEvent(const gnss::AnalysisEvent& e) override;
  std::vector<std::string> Lines() const override;
  void Json(observe::JsonOut& out) const override;
  // "position-changes": changes above 1 cm of all positions; "position-offset":
  // the largest horizontal distance (m) of a last position from the reference.
  void Figures(std::vector<observe::Figure>& out) const override;

 private:
  struct Change {
    int64_t ms = 0;
    double size = 0;  // m
  };
  struct Track {
    double x = 0, y = 0, z = 0;
    uint64_t count = 0;
    uint64_t changes = 0;
    double largest = 0;
    std::vector<Change> kept;
  };
  // (message kind: 1005 for 1005/1006, 1032; station, physical station)
  using Key = std::pair<uint16_t, std::pair<uint16_t, uint16_t>>;
  void note(const Key& k, double x, double y, double z, int64_t ms);
  // Horizontal distance (m) of a position from the reference; none without one.
  std::optional<double> offset(const Track& t) const;

  std::optional<std::pair<double, double>> ref_;
  std::map<Key, Track> tracks_;
};

}  // namespace quality
