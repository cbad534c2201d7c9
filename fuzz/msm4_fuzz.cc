// The MSM4 decoder with the observation record and every text the MSM report
// makes of it, on arbitrary message bodies of the six systems.
#include <cstdint>

#include "fuzz_support.h"
#include "gnss/consts.h"
#include "gnss/msm4.h"
#include "gnss/obs.h"
#include "util/time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InstallNullLogger();
  static constexpr uint16_t kIds[] = {1074, 1084, 1094, 1104, 1114, 1124};
  std::vector<uint8_t> frame = fuzzsupport::FrameOf(data, size);
  fuzzsupport::SetMsgId(frame, kIds[size > 0 ? data[0] % 6 : 0]);
  gnss::RtcmRawMsm4 msm{};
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
