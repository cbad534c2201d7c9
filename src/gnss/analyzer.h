// The analyzer: owns one frame assembler, dispatches every frame by message
// number to its report and writes every report line through one print routine
// that first asks the optional hook `OnPrint`. Observers of the analysis see
// every frame, CRC failure, skipped run and incomplete tail through `OnEvent`.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/analysis_event.h"
#include "gnss/leap_seconds.h"
#include "gnss/msm_header.h"
#include "gnss/obs.h"
#include "gnss/rtcm3_raw_buf.h"
#include "gnss/rtcm_time.h"
#include "gnss/station.h"
#include "logging/logger.h"
#include "rtcm/glo_channels.h"
#include "rtcm/message.h"
#include "util/sprintf.h"
#include "util/time.h"

namespace gnss {

// Print levels of report lines.
inline constexpr int kPrintMain = 0;
inline constexpr int kPrintRaw = 1;
inline constexpr int kPrintUnsupported = 2;
inline constexpr int kPrintDetail = 3;

class GnssRtcmAnalyzer {
 public:
  // (message number, time of week in ms, print level, finished line) -> keep?
  // Of the details line it sees the head: the satellites' lines are made later.
  using PrintHook = std::function<bool(uint16_t, uint32_t, int, std::string_view)>;
  // Receives every event of the input, in input order (see analysis_event.h).
  using EventHook = std::function<void(const AnalysisEvent&)>;
  // (message number) -> make the message's report lines? Asked once per frame,
  // before any line is made; decoder fault lines come whatever it says.
  using ReportFilter = std::function<bool(uint16_t)>;
  // A report line of a decoded message, without the "[ID]" the analyzer puts first.
  struct DecodedLine {
    int level = kPrintMain;
    std::string text;
  };
  // (record, message number, the reference time, the last MSM's time of week,
  // lines to fill) -> the message has lines of its own? Otherwise it keeps its
  // unsupported line.
  using DecodedReportHook = std::function<bool(const rtcm::Decoded&, uint16_t, const util::Time&,
                                               uint32_t, std::vector<DecodedLine>&)>;

  explicit GnssRtcmAnalyzer(std::string id);
  GnssRtcmAnalyzer(const GnssRtcmAnalyzer&) = delete;
  GnssRtcmAnalyzer& operator=(const GnssRtcmAnalyzer&) = delete;

  // Feeds a block of the stream; frames may straddle blocks.
  void InputBuf(std::span<const uint8_t> bytes) { rtcmRaw.InputBlockBuf(bytes); }
  // The input has ended: frames hidden in a candidate cut off by the end are
  // reported, then the last skipped run and the incomplete tail go to OnEvent.
  void EndOfInput();
  // The input stops early (an interrupt): the last skipped run and the frame in
  // progress, as the incomplete tail, go to OnEvent; nothing is searched again,
  // so no report line follows.
  void StopInput();

  // Time of week (ms) of the last MSM message; 0 before the first.
  uint32_t tow() const { return tow_; }
  // The instant `tow` falls on near the times placed so far (near StartT, or
  // the clock, before the first).
  util::Time PlaceNear(uint32_t tow) const { return placer_.Near(StartT, tow); }
  const std::string& id() const { return id_; }

  util::Time StartT;
  util::Time LatestMsmT;
  // Record of the last frame that was neither a station nor a descriptor message.
  std::unique_ptr<RtcmRawMsmObs> LatestMsm;
  Rtcm3RawBuf rtcmRaw;
  int DelayCheckFlag = 1;
  PrintHook OnPrint;
  EventHook OnEvent;
  ReportFilter WantReport;  // absent: every message is reported
  // Decode MSM4/MSM7 bodies for OnEvent even when no report line needs them
  // (otherwise only the header is read for a message that is not reported),
  // and the messages of the rtcm layer (FrameInfo::decoded).
  bool DecodeForEvents = false;
  // Report lines for MSM1..3, MSM5, MSM6 and NavIC's MSM too, in the layout of
  // MSM4/MSM7 (otherwise they get the unsupported line).
  bool DecodeAllMsm = false;
  // Only the messages of the rtcm layer, for an observer that needs no MSM cells.
  bool DecodeRecordsForEvents = false;
  // Report lines for the messages of the rtcm layer (-decode-all); absent:
  // they keep their unsupported line.
  DecodedReportHook DecodedReport;

 private:
  bool onErr(int code, const std::string& err);
  void crcEvent(int code);
  // The assembler's error handler: the event for the observers, then onErr.
  bool onAssemblerErr(int code, const std::string& err);
  void onFrame(std::span<const uint8_t> frame);
  void onCutOff(uint64_t offset, uint16_t size);
  // The total length a candidate of `size` bytes in the storage declares; 0
  // when its length bytes have not come.
  uint64_t declaredLength(uint16_t size) const;
  void reportUnsupported(uint16_t a, std::span<const uint8_t> frame);
  // The lines DecodedReport makes of decoded_, then the raw line; false when it made none.
  bool reportDecoded(uint16_t a, std::span<const uint8_t> frame);
  void reportStation(uint16_t a, const GnssStation& rec, std::span<const uint8_t> frame);
  void reportDescriptor(uint16_t a, const Gnss1033Rec& rec, std::span<const uint8_t> frame);
  // MSM4/MSM7 of the six systems, from the rtcm record.
  void handleMsm(uint16_t a, std::span<const uint8_t> frame, bool report, FrameInfo& info);
  // The header of an MSM the report does not decode; true when it placed its
  // own time in info.time.
  bool readMsmHeader(uint16_t a, std::span<const uint8_t> frame, FrameInfo& info);
  // The time of a decoded MSM4/MSM7 header becomes tow_ (kept when out of range).
  void takeMsmTime(const RtcmRawMsmHeader& h, RtcmRawObsHeader& obs, FrameInfo& info);
  // The rtcm layer's record of the frame, for the observers.
  void decodeRecord(std::span<const uint8_t> frame, FrameInfo& info);
  // Takes the GLONASS channels the frame gives (1020, GLONASS MSM5/MSM7),
  // decoding it unless `decoded` already holds its record.
  // Returns whether decoded_ holds the frame's record.
  bool noteGloChannels(uint16_t a, std::span<const uint8_t> frame, bool decoded);
  // The report lines of an MSM (header, signals, satellites' lines, raw).
  void reportMsm(uint16_t a, std::span<const uint8_t> frame, const RtcmRawMsmObs& obs,
                 uint32_t sigMask);
  // -decode-all: an MSM number the report does not decode by default, from
  // the rtcm record (decoded_ already holds it when `decoded`).
  void reportRecordMsm(uint16_t a, std::span<const uint8_t> frame, bool decoded, bool timeInRange);
  // GLONASS satellites of `obs` without a channel of their own take the
  // stream's, where it gave one.
  void applyGloChannels(RtcmRawMsmObs& obs) const;
  // Emits the skipped run before `offset`, if any, and moves the covered mark there.
  void skippedUpTo(uint64_t offset);
  void emit(const AnalysisEvent& e) {
    if (e.offset >= tail_) tail_ = kNoTail;  // something was found in the cut-off bytes
    OnEvent(e);
  }
  // StartT, or the current time when no reference was given.
  util::Time refTime() const;
  // Places an MSM header's time (one in its field's range) and gives it.
  util::Time placeMsm(const RtcmRawMsmHeader& h) {
    return placer_.Place(StartT, h.NaviSys, h.GetTOW());
  }
  // The instant of a frame that did not place one of its own: an MSM4/MSM7's
  // epoch (GLONASS's by the leap seconds of its date, as msmInstant), else that
  // of the last MSM4/MSM7.
  util::Time eventTime(const FrameInfo& info) const {
    if (!towPlaced_) return refTime();
    const bool glonassEpoch = info.msmHeader != nullptr && !info.timeOutOfRange &&
                              info.msmHeader->NaviSys == NaviSysGLONASS;
    return glonassEpoch ? onOtherSystemsDay(GlonassEpochOnItsDate(towTime_)) : towTime_;
  }
  // The instant an MSM's epoch stands for, for observers: placeMsm's, but a
  // GLONASS epoch by the leap seconds of its date (the report's times take
  // GPS - UTC as 18 s, which puts epochs before 2017 seconds late).
  util::Time msmInstant(const RtcmRawMsmHeader& h) {
    const util::Time t = placeMsm(h);
    if (h.NaviSys != NaviSysGLONASS) {
      lastOtherEpoch_ = t;
      return t;
    }
    return onOtherSystemsDay(GlonassEpochOnItsDate(t));
  }
  // A GLONASS epoch moved by whole days onto the day of the other systems'
  // latest epoch when it lies that many days (give or take minutes) from it:
  // a sender seen dates GLONASS by a wrong day of week (0 on a Monday) while its
  // time of day is right.
  util::Time onOtherSystemsDay(const util::Time& glonass) const {
    if (!lastOtherEpoch_) return glonass;
    constexpr double kDay = 86400, kSlack = 300;
    const double apart = glonass.SecondsSince(*lastOtherEpoch_);
    const double days = std::round(apart / kDay);
    if (days == 0 || std::abs(apart - days * kDay) > kSlack) return glonass;
    return glonass.AddSeconds(-static_cast<int64_t>(days * kDay));
  }
  // The instant of tow_: that of the last MSM4/MSM7, or tow_ 0 near the
  // reference before the first.
  util::Time towTime() const { return towPlaced_ ? towTime_ : TOW2Time(refTime(), tow_); }
  void freshLatestMsm();
  void printRaw(uint16_t a, std::span<const uint8_t> frame);

  // Formats one report line and writes it unless the hook refuses it.
  template <class... A>
  void doPrint(uint16_t msgid, uint32_t tow, int level, std::string_view format, const A&... a) {
    line_.clear();
    util::AppendF(line_, format, a...);
    doPrint(msgid, tow, level);
  }
  // Empties the line and starts it with "[" and the analyzer's ID.
  void startLine() {
    line_.clear();
    line_ += '[';
    line_ += id_;
  }
  // The end of a line that the logger may make later (the satellites' lines).
  using Tail = logging::DeferredTextPtr;
  void doPrint(uint16_t msgid, uint32_t tow, int level, Tail tail = nullptr);

  static constexpr uint64_t kNoTail = ~uint64_t{0};

  std::string id_;
  uint32_t tow_ = 0;
  // The latest MSM epoch of a system other than GLONASS, for onOtherSystemsDay.
  std::optional<util::Time> lastOtherEpoch_;
  // Decoded records of the current frame, reused from frame to frame.
  GnssStation station_;
  Gnss1033Rec descriptor_;
  RtcmRawMsmHeader header_;
  rtcm::Decoded decoded_;
  rtcm::GloChannels gloChannels_;
  std::vector<DecodedLine> decodedLines_;
  // Input before this offset is inside good frames or told as skipped.
  uint64_t covered_ = 0;
  uint64_t tail_ = kNoTail;  // the first cut-off candidate after every event so far
  uint64_t tail_declared_ = 0;
  TowPlacer placer_;
  util::Time towTime_;
  bool towPlaced_ = false;
  std::string line_;  // each line; the logger copies it unless it is long and has no tail
};

std::unique_ptr<GnssRtcmAnalyzer> NewGnssRtcmAnalyzer(std::string id);

}  // namespace gnss
