// The system and station messages of the rtcm layer (1013, 1029, 1032, 1230).
#include "rtcm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kMsgs[] = {1013, 1029, 1032, 1230};
  return fuzzsupport::FuzzRtcmFamily(data, size, kMsgs);
}
