#include "rtcm/glo_channels.h"

namespace rtcm {

void GloChannels::Set(int slot, int k, Source from) {
  if (slot < 1 || slot > 64 || k < -7 || k > 6) return;
  slots_[static_cast<size_t>(slot - 1)] = {k, from};
}

void GloChannels::Note(const Decoded& d) {
  if (const auto* m = std::get_if<MsmObservations>(&d.record)) {
    for (size_t i = 0; i < m->sats_read; ++i) {
      if (const std::optional<int> k = m->GloChannel(m->sats[i]))
        Set(m->sats[i].id, *k, Source::kMsm);
    }
  } else if (const auto* e = std::get_if<GloEphemeris>(&d.record)) {
    // The channel field comes after the slot: a 1020 cut short may lack it.
    if (d.failure && d.failure->fieldsRead < 2) return;
    Set(static_cast<int>(e->sat), static_cast<int>(e->freq_channel), Source::kEphemeris);
  }
}

std::optional<GloChannels::Channel> GloChannels::Of(int slot) const {
  if (slot < 1 || slot > 64) return std::nullopt;
  const Channel& c = slots_[static_cast<size_t>(slot - 1)];
  if (c.from == Source::kNone) return std::nullopt;
  return c;
}

const char* SourceName(GloChannels::Source s) {
  switch (s) {
    case GloChannels::Source::kMsm:
      return "msm";
    case GloChannels::Source::kEphemeris:
      return "1020";
    case GloChannels::Source::kNone:
      break;
  }
  return "";
}

}  // namespace rtcm
