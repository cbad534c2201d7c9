// Every MSM number of the seven systems through the rtcm layer, then the
// report's satellite lines made from the record (-decode-all) and the stream's
// GLONASS channels fed from it.
#include <array>

#include "gnss/msm_record.h"
#include "gnss/obs.h"
#include "rtcm/glo_channels.h"
#include "rtcm_fuzz.h"

namespace {

constexpr std::array<uint16_t, 49> kMsgs = [] {
  std::array<uint16_t, 49> a{};
  size_t n = 0;
  for (int base = 1070; base <= 1130; base += 10)
    for (int k = 1; k <= 7; ++k) a[n++] = static_cast<uint16_t>(base + k);
  return a;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::FuzzRtcmFamily(data, size, kMsgs);
  if (size < 3) return 0;
  const uint16_t msg = kMsgs[data[0] % kMsgs.size()];
  std::vector<uint8_t> payload(data + 1, data + std::min<size_t>(size, 1024));
  payload[0] = static_cast<uint8_t>(msg >> 4);
  payload[1] = static_cast<uint8_t>((payload[1] & 0x0F) | ((msg & 0x0F) << 4));
  rtcm::Decoded d;
  rtcm::Decode(payload, d);
  rtcm::GloChannels channels;
  channels.Note(d);
  const auto* m = std::get_if<rtcm::MsmObservations>(&d.record);
  fuzzsupport::Check(m != nullptr);
  gnss::RtcmRawMsmObs obs;
  gnss::WriteRecordToObs(*m, obs);
  gnss::MsmSatLines lines;
  lines.Assign(obs);
  std::string text;
  lines.AppendTo(text);
  (void)obs.Header.Details();
  return 0;
}
