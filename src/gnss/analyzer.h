// The analyzer: owns one frame assembler, dispatches every frame by message
// number to its report and writes every report line through one print routine
// that first asks the optional hook `OnPrint`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gnss/obs.h"
#include "gnss/rtcm3_raw_buf.h"
#include "logging/logger.h"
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
  using PrintHook = std::function<bool(uint16_t, uint32_t, int, std::string_view)>;

  explicit GnssRtcmAnalyzer(std::string id);
  GnssRtcmAnalyzer(const GnssRtcmAnalyzer&) = delete;
  GnssRtcmAnalyzer& operator=(const GnssRtcmAnalyzer&) = delete;

  // Feeds a block of the stream; frames may straddle blocks.
  void InputBuf(std::span<const uint8_t> bytes) { rtcmRaw.InputBlockBuf(bytes); }
  // The input has ended: frames hidden in a candidate cut off by the end are reported.
  void EndOfInput() { rtcmRaw.EndOfInput(); }

  // Time of week (ms) of the last MSM message; 0 before the first.
  uint32_t tow() const { return tow_; }
  const std::string& id() const { return id_; }

  util::Time StartT;
  util::Time LatestMsmT;
  // Record of the last frame that was neither a station nor a descriptor message.
  std::unique_ptr<RtcmRawMsmObs> LatestMsm;
  Rtcm3RawBuf rtcmRaw;
  int DelayCheckFlag = 1;
  PrintHook OnPrint;

 private:
  bool onErr(int code, const std::string& err);
  void onFrame(std::span<const uint8_t> frame);
  void reportUnsupported(uint16_t a, std::span<const uint8_t> frame);
  void reportStation(uint16_t a, std::span<const uint8_t> frame);
  void reportDescriptor(uint16_t a, std::span<const uint8_t> frame);
  template <class Msm>
  void reportMsm(uint16_t a, std::span<const uint8_t> frame);
  // StartT, or the current time when no reference was given.
  util::Time refTime() const;
  void printRaw(uint16_t a, std::span<const uint8_t> frame);

  // Formats one report line and writes it unless the hook refuses it.
  template <class... A>
  void doPrint(uint16_t msgid, uint32_t tow, int level, std::string_view format, const A&... a) {
    line_.clear();
    util::AppendF(line_, format, a...);
    doPrint(msgid, tow, level);
  }
  void doPrint(uint16_t msgid, uint32_t tow, int level);

  std::string id_;
  uint32_t tow_ = 0;
  std::string line_;  // reused for every line: no allocation per line once warm
};

std::unique_ptr<GnssRtcmAnalyzer> NewGnssRtcmAnalyzer(std::string id);

}  // namespace gnss
