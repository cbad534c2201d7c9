// The ephemeris decoders (1019, 1020, 1041, 1042, 1044, 1045, 1046).
#include "rtcm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kMsgs[] = {1019, 1020, 1041, 1042, 1044, 1045, 1046};
  return fuzzsupport::FuzzRtcmFamily(data, size, kMsgs);
}
