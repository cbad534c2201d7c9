// One run of an MSM decoder with the observation record and every text the MSM
// report makes of it, on an arbitrary message body; the first input byte picks
// the system among `ids`.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "gnss/consts.h"
#include "gnss/obs.h"
#include "util/time.h"

namespace fuzzsupport {

template <class Msm>
int FuzzMsm(const uint8_t* data, size_t size, const uint16_t (&ids)[6]) {
  InstallNullLogger();
  std::vector<uint8_t> frame = FrameOf(data, size);
  SetMsgId(frame, ids[size > 0 ? data[0] % 6 : 0]);
  Msm msm{};
  (void)msm.DecodeMsm(frame);
  gnss::RtcmRawMsmObs obs;
  obs.Header.CopyInfoFrom(msm.Header);
  msm.WriteToObs(obs);
  (void)obs.Header.Details();
  (void)gnss::PrintRtcmInfoFromMask(obs.Header.NaviSys, msm.Header.SigMask);
  (void)obs.PrintWithRaw();
  (void)util::DateTimeString2(obs.GetMsgTime(util::Time::FromCivil(2022, 1, 1)));
  return 0;
}

}  // namespace fuzzsupport
