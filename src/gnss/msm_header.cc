#include "gnss/msm_header.h"

#include <bit>

#include "gnss/bits.h"
#include "util/sprintf.h"

namespace gnss {

util::StatusOr<size_t> RtcmRawMsmHeader::Decode(std::span<const uint8_t> buf) {
  const size_t bits = buf.size() * 8;
  if (bits < kMsmHeaderBits) return util::Status::Truncated("BUF小于169 bits");
  MsgID = GetBitU16(buf, 0, 12);
  NaviSys = MsgID2NaviSys(MsgID);
  StaID = GetBitU16(buf, 12, 12);
  EpochTime = GetBitU(buf, 24, 30);
  LastMsg = GetBitU8(buf, 54, 1) == 0 ? 1 : 0;
  IODS = GetBitU8(buf, 55, 3);
  ClkSteering = GetBitU8(buf, 65, 2);
  ExternalClk = GetBitU8(buf, 67, 2);
  SmoothingType = GetBitU8(buf, 69, 1);
  SmoothingInterval = GetBitU8(buf, 70, 3);
  SatMask = GetBitU64(buf, 73, 64);
  SatsN = static_cast<uint8_t>(std::popcount(SatMask));
  SigMask = GetBitU(buf, 137, 32);
  SigsN = static_cast<uint8_t>(std::popcount(SigMask));
  const int cells = int{SatsN} * int{SigsN};
  if (cells > kMaxMsmCells)
    return util::Status::InvalidInput(util::Sprintf("卫星数x信号数=%d超过64", cells));
  if (bits < static_cast<size_t>(kMsmHeaderBits + cells)) {
    return util::Status::Truncated(util::Sprintf("BUF小于169 + %d bits", cells));
  }
  CellMask = GetBitU64(buf, kMsmHeaderBits, static_cast<size_t>(cells));
  CellN = static_cast<uint8_t>(std::popcount(CellMask));
  return static_cast<size_t>(kMsmHeaderBits + cells);
}

RtcmRawMsmHeader::GloTime RtcmRawMsmHeader::ExtractGloTime() const {
  return {EpochTime >> 27, EpochTime & ((1u << 27) - 1)};
}

uint32_t RtcmRawMsmHeader::GetTOW() const {
  int32_t t;
  switch (MsgID2NaviSys(MsgID)) {
    case NaviSysGLONASS: {
      const GloTime g = ExtractGloTime();
      // Moscow time is UTC + 3 h; GPS time is taken as UTC + 18 s.
      t = static_cast<int32_t>(g.day * 86400000u + g.tod) - 10782000;
      break;
    }
    case NaviSysBeiDou:
      t = static_cast<int32_t>(EpochTime) + 14000;  // BeiDou time runs 14 s behind GPS time
      break;
    default:
      t = static_cast<int32_t>(EpochTime);
      break;
  }
  if (t < 0) {
    t += 604800000;
  } else if (t >= 604800000) {
    t -= 604800000;
  }
  return static_cast<uint32_t>(t);
}

bool RtcmRawMsmHeader::TimeInRange() const {
  if (MsgID2NaviSys(MsgID) == NaviSysGLONASS) return ExtractGloTime().tod < 86400000u;
  return EpochTime < 604800000u;
}

MsmIdList RtcmRawMsmHeader::ExtractSats() const {
  MsmIdList l;
  for (int j = 0; j < 64; ++j) {
    if ((SatMask >> (63 - j)) & 1u) l.ids[l.n++] = static_cast<uint8_t>(j + 1);
  }
  return l;
}

MsmIdList RtcmRawMsmHeader::ExtractSigs() const {
  MsmIdList l;
  for (int k = 0; k < 32; ++k) {
    if ((SigMask >> (31 - k)) & 1u) l.ids[l.n++] = static_cast<uint8_t>(k + 1);
  }
  return l;
}

}  // namespace gnss
