// The MSM4 decoder and its report texts on arbitrary message bodies of the six systems.
#include "gnss/msm4.h"
#include "msm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kIds[] = {1074, 1084, 1094, 1104, 1114, 1124};
  return fuzzsupport::FuzzMsm<gnss::RtcmRawMsm4>(data, size, kIds);
}
