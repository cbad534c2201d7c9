// The SSR decoders (1057–1068, 1240–1263, the IGS SSR subtypes of 4076) and
// the proprietary range around them.
#include "rtcm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint16_t kMsgs[] = {
      1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1240, 1241,
      1242, 1243, 1244, 1245, 1246, 1247, 1248, 1249, 1250, 1251, 1252, 1253, 1254, 1255,
      1256, 1257, 1258, 1259, 1260, 1261, 1262, 1263, 4076, 4076, 4076, 4076, 4072};
  return fuzzsupport::FuzzRtcmFamily(data, size, kMsgs);
}
