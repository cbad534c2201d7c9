// The MSM7 decoder and its report texts on arbitrary message bodies of the six systems.
#include "gnss/msm7.h"
#include "msm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kIds[] = {1077, 1087, 1097, 1107, 1117, 1127};
  return fuzzsupport::FuzzMsm<gnss::RtcmRawMsm7>(data, size, kIds);
}
