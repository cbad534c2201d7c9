// The 1005/1006 decoder and what the station report computes from it, on
// arbitrary message bodies.
#include <cstdint>

#include "fuzz_support.h"
#include "gis/geodetic.h"
#include "gnss/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InstallNullLogger();
  std::vector<uint8_t> frame = fuzzsupport::FrameOf(data, size);
  if (size > 0) fuzzsupport::SetMsgId(frame, (data[0] & 1) ? 1006 : 1005);
  gnss::GnssStation rec;
  (void)gnss::DecodeRtcm1005V1(rec, frame, 24);
  const gis::GeoPos pos = gis::Ecef2Pos(rec.X, rec.Y, rec.Z);
  (void)gis::R2D(pos.lat);
  (void)rec.NaviIndicatorText();
  return 0;
}
