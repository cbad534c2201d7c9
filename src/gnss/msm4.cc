#include "gnss/msm4.h"

#include "gnss/cell_walk.h"

namespace gnss {

namespace {
using M = RtcmRawMsm4;
// The body of an MSM4 message, field by field.
constexpr auto kMsm4Fields = std::make_tuple(
    Slot(kDF397, &M::RoughRInt), Slot(kDF398, &M::RoughRMod), Slot(kDF400, &M::FinePsRng),
    Slot(kDF401, &M::FinePhRng), Slot(kDF402, &M::LockTime), Slot(kDF420, &M::HalfCycle),
    Slot(kDF403, &M::CnrInt));
}  // namespace

std::string RtcmRawMsm4::DecodeMsm(std::span<const uint8_t> frame) {
  return DecodeMsmFrame(frame, *this, kMsm4Fields);
}

void RtcmRawMsm4::WriteToObs(RtcmRawMsmObs& obs) const { WalkCells(Header, *this, obs); }

}  // namespace gnss
