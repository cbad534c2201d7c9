// What the HTML page shows of a stream, gathered from the analyzer's events:
// the summary's inventory, and over time, in at most kMaxColumns columns, each
// message number's arrivals, each satellite signal's tracking, CNR and marks
// (lock lost, half-cycle ambiguity, invalid values) and the satellites per
// system and epoch. When the input outgrows the columns they double in width,
// pairs merging, so memory grows with the satellite signals and message
// numbers seen, never with the length of the input.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gnss/analysis_event.h"
#include "html/page_extras.h"
#include "observe/stream_summary.h"
#include "util/time.h"

namespace rtcm {
struct MsmObservations;
struct LegacyObservations;
struct SystemParameters;
}  // namespace rtcm

namespace html {

class PageData {
 public:
  static constexpr size_t kMaxColumns = 1500;
  static constexpr int64_t kBaseWidthMs = 1000;
  // Gaps kept per message number: the longest ones.
  static constexpr size_t kGapsKept = 50;

  // Mark bits of a signal's column.
  static constexpr uint8_t kMarkSlip = 1;     // the lock time indicator went down
  static constexpr uint8_t kMarkHalf = 2;     // half-cycle ambiguity flagged
  static constexpr uint8_t kMarkInvalid = 4;  // a range or phase marked invalid

  // `input` names the input on the page (a URL without its password).
  explicit PageData(std::string input, bool live);
  PageData(const PageData&) = delete;
  PageData& operator=(const PageData&) = delete;

  // Needs the decoded records (the analyzer's DecodeForEvents).
  void OnEvent(const gnss::AnalysisEvent& e);

  // The page's data as one JSON object, every text escaped so that it can sit
  // inside a <script> element (no '<' at all). `nowMs`: when it was written.
  std::string Json(const PageExtras& extras, int64_t nowMs) const;

  size_t Columns() const { return columns_; }
  int64_t WidthMs() const { return widthMs_; }
  size_t SignalRows() const { return signals_.size(); }
  const observe::StreamSummary& Summary() const { return summary_; }

 private:
  struct MsgRow {
    std::vector<uint32_t> counts;
    bool hasLast = false;
    int64_t lastMs = 0;
    std::vector<std::pair<int64_t, int64_t>> gaps;  // (length, start) ms, the longest
  };
  struct SignalRow {
    std::vector<uint32_t> seen;
    std::vector<float> cnrSum;
    std::vector<uint32_t> cnrN;
    std::vector<uint8_t> marks;
    int lastLock = -1, lastLockExt = -1;  // per lock field, -1 before the first
    uint64_t cells = 0, slips = 0, halfCycles = 0, invalid = 0;
  };
  struct SystemRow {
    bool open = false;
    int64_t epochMs = 0;
    uint64_t mask = 0;
    std::vector<uint8_t> minSats, maxSats;  // 255: no epoch in the column
    uint64_t epochs = 0;
  };
  // (system as rtcm::MsmSystem, satellite ID, signal code)
  using SignalKey = std::tuple<int, int, std::string>;

  // The column of `ms`, merging columns first when it lies beyond the last
  // one; nullopt for a time before the first column.
  std::optional<size_t> column(int64_t ms);
  void mergeColumns();
  void onMessage(uint16_t msgid, int64_t ms);
  void onMsm(const rtcm::MsmObservations& m, int64_t ms);
  void onLegacy(const rtcm::LegacyObservations& o, int64_t ms);
  // `sig` names the signal of `slot` (an MSM signal ID, or 32 + a legacy band).
  void onSignal(int sys, int sat, int slot, std::string_view sig, size_t col,
                std::optional<double> cnr, int lock, bool extLock, bool half, bool invalid);
  void closeEpoch(SystemRow& s);
  void writeOverview(std::string& out, int64_t nowMs) const;

  std::string input_;
  bool live_;
  observe::StreamSummary summary_;

  bool anyTime_ = false;
  int64_t originMs_ = 0;
  int64_t widthMs_ = kBaseWidthMs;
  size_t columns_ = 0;
  int64_t firstMs_ = 0, lastMs_ = 0;
  util::Time lastOwn_;  // the last time a message carried of its own
  // Message numbers that came before any time, counted at the first one.
  std::map<uint16_t, uint32_t> untimed_;

  std::map<uint16_t, MsgRow> msgs_;
  std::map<SignalKey, SignalRow> signals_;
  // The rows by (system, satellite, signal slot) for the cells' quick way to
  // theirs; rows of the map stay where they are.
  static constexpr int kSats = 65, kSlots = 35;  // MSM signals 1..32, legacy bands 33, 34
  std::vector<SignalRow*> bySlot_ = std::vector<SignalRow*>(8 * kSats * kSlots, nullptr);
  std::map<int, SystemRow> systems_;
  // The first kTextsKept different 1029 texts, with their station.
  static constexpr size_t kTextsKept = 20;
  std::vector<std::pair<uint16_t, std::string>> texts_;
  // The intervals that 1013 announced, by message number (seconds).
  std::map<uint16_t, double> announced_;
};

}  // namespace html
