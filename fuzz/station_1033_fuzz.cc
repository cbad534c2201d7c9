// The 1033 decoder and its report text on arbitrary message bodies.
#include <cstdint>

#include "fuzz_support.h"
#include "gnss/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InstallNullLogger();
  std::vector<uint8_t> frame = fuzzsupport::FrameOf(data, size);
  fuzzsupport::SetMsgId(frame, 1033);
  gnss::Gnss1033Rec rec;
  (void)gnss::DecodeRtcm1033(rec, frame, 24);
  (void)rec.String();
  return 0;
}
