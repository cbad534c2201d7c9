// The report's observation record of an MSM of any number, made from the rtcm
// layer's record: the satellites' lines of MSM4 and MSM7, with the columns the
// message's MSM number does not carry left blank.
#pragma once

#include "gnss/obs.h"
#include "rtcm/msm.h"

namespace gnss {

// The report system of an MSM system (NaviSysNavIC for NavIC).
NaviSys NaviSysOfMsm(rtcm::MsmSystem sys);

// Fills `obs` (empty) from `m` as the MSM4/MSM7 cell walk does: every satellite
// of the mask gets its entry and rough range (whole milliseconds marked
// invalid count as 0), every cell read its fine values in metres with their
// invalid marks, lock, half-cycle and CNR; GLONASS satellites of MSM5/MSM7 their
// broadcast channel. Masks beyond 64 cells give the satellites only.
void WriteRecordToObs(const rtcm::MsmObservations& m, RtcmRawMsmObs& obs);

}  // namespace gnss
