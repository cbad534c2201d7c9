// The legacy observables (1001-1004 GPS, 1009-1012 GLONASS).
#include "rtcm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kMsgs[] = {1001, 1002, 1003, 1004, 1009, 1010, 1011, 1012};
  return fuzzsupport::FuzzRtcmFamily(data, size, kMsgs);
}
