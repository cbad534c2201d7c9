// The header shared by all Multiple Signal Messages: message number, station,
// epoch time, flags and the satellite, signal and cell masks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "gnss/navi_sys.h"
#include "util/status.h"

namespace gnss {

// At most this many satellite x signal cells fit the 64-bit cell mask and the
// 64-entry cell arrays of the MSM records.
constexpr int kMaxMsmCells = 64;
constexpr int kMsmHeaderBits = 169;

// A short list of IDs (satellites 1..64 or signals 1..32) in ascending order,
// kept in place so that listing them allocates nothing.
struct MsmIdList {
  std::array<uint8_t, 64> ids{};
  uint8_t n = 0;

  size_t size() const { return n; }
  uint8_t operator[](size_t i) const { return ids[i]; }
  const uint8_t* begin() const { return ids.data(); }
  const uint8_t* end() const { return ids.data() + n; }
};

struct RtcmRawMsmHeader {
  ::gnss::NaviSys NaviSys = NaviSysNone;
  uint16_t MsgID = 0;
  uint16_t StaID = 0;
  uint32_t EpochTime = 0;  // 30 bits as sent; see GetTOW
  uint8_t LastMsg = 0;     // 1 when the multiple message bit is 0
  uint8_t IODS = 0;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;
  uint8_t SatsN = 0;
  uint64_t SatMask = 0;  // most significant bit = satellite ID 1
  uint8_t SigsN = 0;
  uint32_t SigMask = 0;  // most significant bit = signal ID 1
  uint8_t CellN = 0;
  uint64_t CellMask = 0;  // right-aligned: the first cell bit sent is bit SatsN*SigsN-1

  // Decodes the header from `buf`, whose bit 0 is the first bit of the message
  // (the frame without its 3 header bytes), and gives the first bit of the
  // satellite data. Fields are set in order, so a failure leaves the ones
  // before it set. Fails with:
  //   Truncated "BUF小于169 bits" when buf is shorter than the fixed part
  //   (nothing set);
  //   InvalidInput "卫星数x信号数=%d超过64" when SatsN*SigsN > 64 (no cell mask
  //   read; such a header lies outside the format and is refused);
  //   Truncated "BUF小于169 + %d bits" when the cell mask does not fit.
  // Never reads past buf.
  util::StatusOr<size_t> Decode(std::span<const uint8_t> buf);

  // GPS time of week in ms, 0 <= value < 604800000, from EpochTime by system.
  uint32_t GetTOW() const;
  // EpochTime lies inside its field's range: a time of week below one week, a
  // GLONASS time of day below one day. A message whose time does not has no time.
  bool TimeInRange() const;

  struct GloTime {
    uint32_t day = 0;  // day of week, 0 = Sunday
    uint32_t tod = 0;  // ms of the day, Moscow time
  };
  GloTime ExtractGloTime() const;

  MsmIdList ExtractSats() const;
  MsmIdList ExtractSigs() const;
};

}  // namespace gnss
