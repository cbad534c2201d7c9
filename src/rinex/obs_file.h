// A mixed RINEX 3.05 observation file: the header (station, receiver,
// antenna, the observation types of each system, GLONASS channels and biases)
// and epoch records. The writer formats; which values an epoch holds is the
// caller's (see observe/rinex_obs_output.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/time.h"

namespace rinex {

// One observation: value, loss-of-lock indicator (bit 0 lost lock, bit 1
// half-cycle ambiguity) and signal strength indicator 1..9 (0: none).
struct ObsValue {
  double value = 0;
  uint8_t lli = 0;
  uint8_t ssi = 0;
};

// Observation type "C1C": kind letter (C, L, D, S) and RINEX signal code.
struct ObsType {
  char kind = 'C';
  std::string code;  // "1C"
  std::string Name() const { return std::string(1, kind) + code; }
};

// Types of one system in the order of the header: by signal code, then C, L,
// D, S.
class SystemTypes {
 public:
  void Add(char kind, const std::string& code);
  std::vector<ObsType> List() const;
  bool Empty() const { return types_.empty(); }

 private:
  static int KindOrder(char kind);
  std::set<std::pair<std::string, int>> types_;  // (code, kind order)
};

struct ObsHeaderInfo {
  std::string program;  // "rtcmscope 0.1.0"
  util::Time created;
  std::string marker;
  std::string receiver_serial, receiver_type, receiver_firmware;
  std::string antenna_serial, antenna_type;
  std::optional<std::array<double, 3>> position;                   // ECEF, m
  double antenna_height = 0;                                       // m
  util::Time first_obs;                                            // GPS time
  std::map<char, SystemTypes> types;                               // by system letter
  std::map<int, int> glo_channels;                                 // slot -> k
  std::optional<std::array<std::optional<double>, 4>> glo_biases;  // C1C C1P C2C C2P, m
  std::optional<int> leap_seconds;
};

std::string ObsHeaderText(const ObsHeaderInfo& h);

// One epoch: its time (GPS) and per satellite ("G05") the values by type name.
struct ObsEpoch {
  util::Time time;
  std::map<std::string, std::map<std::string, ObsValue>> sats;
};

// The epoch record: satellites in code order (systems G, R, E, J, C, I, S as
// sorted), each value in the column of its type in `types`; a value of a type
// the header does not list is left out. `dropped` counts those.
std::string ObsEpochText(const ObsEpoch& e, const std::map<char, std::vector<ObsType>>& types,
                         uint64_t* dropped = nullptr);

// The compact form of the same, for long files: a satellite code ("G05") and a
// type name ("C1C") as three characters packed into an integer each, big end
// first, so that they sort as the texts do.
constexpr uint32_t PackCode(const char* c) {
  return (uint32_t{static_cast<uint8_t>(c[0])} << 16) |
         (uint32_t{static_cast<uint8_t>(c[1])} << 8) | uint32_t{static_cast<uint8_t>(c[2])};
}
struct ObsEntry {
  uint32_t sat = 0;   // PackCode("G05")
  uint32_t type = 0;  // PackCode("C1C")
  ObsValue value;
};

// The columns of each system's types, for AppendObsEpochText.
class ObsColumns {
 public:
  explicit ObsColumns(const std::map<char, std::vector<ObsType>>& types);
  // The column of `type` in system `sys`'s list; -1 where it has none.
  int Column(char sys, uint32_t type) const;
  size_t Count(char sys) const { return sys_[static_cast<uint8_t>(sys)].size(); }

 private:
  std::array<std::vector<uint32_t>, 256> sys_;
  // Each system's (type, column) pairs in order: a mixed file lists dozens of
  // types, and every value of the file asks for its column.
  std::array<std::vector<std::pair<uint32_t, int>>, 256> sorted_;
};

// The text ObsEpochText makes of the epoch at `time` whose values are
// `entries` (grouped by satellite, satellites in ascending order, one value
// per satellite and type), appended to `out`.
void AppendObsEpochText(std::string& out, const util::Time& time, const ObsEntry* entries, size_t n,
                        const ObsColumns& columns);

// SSI of a CNR in dB-Hz, as RINEX maps them (1: < 12 dB-Hz ... 9: >= 54).
uint8_t SsiOfCnr(double dbhz);

}  // namespace rinex
