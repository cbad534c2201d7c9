// The inventory of a whole input, gathered from the analyzer's events: totals,
// message numbers with counts, times and intervals, the stream in the form of a
// caster's table, satellites and signals per GNSS, and what every reference
// station said about itself; from the decoded messages, the ephemerides per
// satellite, what 1013 announces beside what came, the 1230 biases, the 1029
// texts and the 1032 positions. Memory grows with the number of distinct
// message numbers, intervals, satellites and stations (and at most kTextsKept
// texts), not with the input.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gnss/analysis_event.h"
#include "gnss/navi_sys.h"
#include "rtcm/message.h"
#include "util/time.h"

namespace observe {

class JsonOut;

class StreamSummary {
 public:
  // Times are those the analyzer placed (FrameInfo::time), as the report's.
  StreamSummary() = default;
  StreamSummary(const StreamSummary&) = delete;
  StreamSummary& operator=(const StreamSummary&) = delete;

  void OnEvent(const gnss::AnalysisEvent& e);

  // The inventory as lines of plain text, without line ends.
  std::vector<std::string> Lines() const;
  // The same as `,"key":value` pairs inside an open JSON object.
  void Json(JsonOut& out) const;

  static constexpr size_t kCrcOffsetsKept = 10;
  static constexpr size_t kChangesKept = 100;
  static constexpr size_t kTextsKept = 20;

  struct Totals {
    uint64_t bytes = 0;  // frames + skipped + incomplete tail = every byte read
    uint64_t frames = 0;
    uint64_t frameBytes = 0;
    uint64_t crcFailures = 0;
    std::vector<uint64_t> crcOffsets;  // the first kCrcOffsetsKept
    uint64_t skippedBytes = 0;
    uint64_t skippedRuns = 0;
    bool truncated = false;
    uint64_t truncatedOffset = 0;
    uint64_t truncatedBytes = 0;
    uint64_t truncatedDeclared = 0;  // 0: the length bytes were cut off too
  };

  struct MsgStats {
    uint64_t count = 0;
    uint64_t bytes = 0;
    uint64_t timed = 0;   // messages with a time (after the first MSM4/MSM7)
    int64_t firstMs = 0;  // Unix milliseconds
    int64_t lastMs = 0;
    std::map<int64_t, uint64_t> intervals;  // positive steps between distinct times, ms -> count
    uint64_t backSteps = 0;                 // times that went backwards
    int64_t longestMs = 0;
    int64_t longestAfterMs = 0;  // the time before the longest step

    uint64_t IntervalCount() const;
    // Median of the intervals in ms; nullopt without any.
    std::optional<double> MedianMs() const;
    // Steps longer than 1.5 x the median.
    uint64_t Gaps() const;
  };

  struct SystemStats {
    uint64_t messages = 0;
    // Epochs with observations: an MSM with cells whose time differs from that
    // of the system's previous one (the messages of one epoch count once).
    uint64_t epochs = 0;
    uint32_t firstTow = 0;  // GPS time of week (ms) of the first and last such epoch
    uint32_t lastTow = 0;
    uint64_t satMask = 0;  // bit 63 = satellite 1, as the MSM mask
    uint32_t sigMask = 0;  // bit 31 = signal 1
    bool any = false;
    // Cells with a pseudorange or a phase, by signal ID - 1, from the
    // decoded records (when the run decodes them: `decoded`).
    std::array<uint64_t, 32> sigValues{};
    bool decoded = false;
  };

  // What a station states about itself, each with the message that last gave it.
  enum FieldId {
    kPosition,  // "X Y Z", metres with 4 decimals
    kAntennaHeight,
    kAntennaDescriptor,
    kAntennaSetupId,
    kAntennaSerial,
    kReceiverType,
    kReceiverFirmware,
    kReceiverSerial,
    kFieldCount
  };
  static const char* FieldName(FieldId id);
  struct Field {
    bool known = false;
    std::string value;  // numbers as printed, texts as received (compared as bytes)
    uint16_t msgid = 0;
  };
  struct Change {
    int64_t timeMs = 0;
    bool timed = false;
    uint64_t offset = 0;
    uint16_t msgid = 0;
    FieldId id = kPosition;
    std::string before, after;
  };
  struct Station {
    std::array<Field, kFieldCount> fields;
    double x = 0, y = 0, z = 0;  // of the last position
    int itrf = 0;
    std::string indicators;  // "GPS,GLO," as the report writes them
    bool timed = false;
    int64_t firstMs = 0, lastMs = 0;
    uint64_t messages = 0;
    std::vector<Change> changes;  // the first kChangesKept
    uint64_t changeCount = 0;
  };

  const Totals& totals() const { return totals_; }
  // Statistics of message number `msgid`; null when it never came.
  const MsgStats* Msg(uint16_t msgid) const { return msgs_[msgid & 0xFFF].get(); }
  const SystemStats& System(gnss::NaviSys sys) const { return systems_[sys < 7 ? sys : 0]; }
  const std::map<uint16_t, Station>& Stations() const { return stations_; }

  // Ephemerides of one satellite.
  struct EphSat {
    uint64_t count = 0;
    uint16_t msgid = 0;         // of the last
    int64_t iod = 0, iod2 = 0;  // the issues of data (GPS IODE and IODC, ...)
    uint64_t iodChanges = 0, iod2Changes = 0;
    bool unhealthy = false;  // flagged so in any of its messages
  };
  // By RINEX letter and satellite ID as sent.
  const std::map<std::pair<char, int64_t>, EphSat>& Ephemerides() const { return eph_; }

  // "1005(10),1077(1),...": every message number with its median interval in
  // whole seconds (nearest, at least 1); a number seen without an interval is
  // written bare.
  std::string Formats() const;
  // "GPS+GLO+...": the systems whose observation messages the input carries.
  std::string Systems() const;

 private:
  void onFrame(const gnss::AnalysisEvent& e, const gnss::FrameInfo& f);
  void onStation(const gnss::AnalysisEvent& e, const gnss::FrameInfo& f, bool timed, int64_t ms);
  void setField(Station& st, FieldId id, std::string value, const gnss::AnalysisEvent& e,
                uint16_t msgid, bool timed, int64_t ms);
  void onRecord(const rtcm::Record& r);
  void ephemeris(char letter, int64_t sat, uint16_t msgid, int64_t iod, int64_t iod2,
                 bool unhealthy);
  void decodedLines(std::vector<std::string>& out) const;

  struct Text {
    uint16_t station = 0;
    uint32_t mjd = 0, seconds = 0;
    std::string text;
    uint64_t count = 0;  // times it came
  };
  struct Position {
    double x = 0, y = 0, z = 0;
    int itrf = 0;
    uint64_t count = 0, changes = 0;
  };
  struct Biases {
    rtcm::GloCodePhaseBias last;
    uint64_t count = 0, changes = 0;
  };
  struct Announcement {
    rtcm::SystemParameters last;
    uint64_t count = 0;
  };

  Totals totals_;
  std::array<std::unique_ptr<MsgStats>, 4096> msgs_;
  std::array<SystemStats, 7> systems_{};
  std::map<uint16_t, Station> stations_;
  std::map<std::pair<char, int64_t>, EphSat> eph_;
  std::map<char, std::set<uint16_t>> ephMsgs_;  // message numbers by RINEX letter
  std::map<uint16_t, Announcement> announced_;  // by station
  std::map<uint16_t, Biases> biases_;           // by station
  std::vector<Text> texts_;                     // the first kTextsKept different ones
  uint64_t textsMore_ = 0;                      // messages of texts not kept
  std::map<std::pair<uint16_t, uint16_t>, Position> physical_;  // (station, physical station)
  bool seenTimedMsm_ = false;
};

}  // namespace observe
