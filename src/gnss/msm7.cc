#include "gnss/msm7.h"

#include "gnss/cell_walk.h"

namespace gnss {

namespace {
using M = RtcmRawMsm7;
// The body of an MSM7 message, field by field.
constexpr auto kMsm7Fields = std::make_tuple(
    Slot(kDF397, &M::RoughRInt), Slot(kDF419, &M::ExtSatInfo), Slot(kDF398, &M::RoughRMod),
    Slot(kDF399, &M::RoughPhRate), Slot(kDF405, &M::FinePsRngExt), Slot(kDF406, &M::FinePhRngExt),
    Slot(kDF407, &M::LockTimeExt), Slot(kDF420, &M::HalfCycle), Slot(kDF408, &M::CnrExt),
    Slot(kDF404, &M::FinePhRate));
}  // namespace

std::optional<int> GloFreqNumOfExtSatInfo(uint8_t extSatInfo) {
  if (extSatInfo > 13) return std::nullopt;
  return int{extSatInfo} - 7;
}

std::string RtcmRawMsm7::DecodeMsm(std::span<const uint8_t> frame) {
  return DecodeMsmFrame(frame, *this, kMsm7Fields);
}

void RtcmRawMsm7::WriteSatInfo(int isat, RtcmRawObsSat& sat) const {
  if (Header.NaviSys != NaviSysGLONASS) return;
  const std::optional<int> k = GloFreqNumOfExtSatInfo(ExtSatInfo[isat]);
  if (k) sat.GloFreqNum = static_cast<int8_t>(*k);
}

void RtcmRawMsm7::WriteToObs(RtcmRawMsmObs& obs) const { WalkCells(Header, *this, obs); }

}  // namespace gnss
