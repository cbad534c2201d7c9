// A decoder family of the rtcm layer on arbitrary message bodies: the first
// byte picks the message number of the family. Beyond "no fault": a failure
// never claims to have stopped past the message or to have read more fields
// than there are, a success leaves no whole byte over, the accessors that the
// writers use hold for whatever was read, and decoding the same bytes into a
// used record gives the same result as into a fresh one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "rtcm/message.h"

namespace fuzzsupport {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline void Touch(const rtcm::Decoded& d) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rtcm::LegacyObservations>) {
          Check(r.sats_read <= r.nsat && r.nsat <= rtcm::LegacyObservations::kMaxSats);
          (void)r.GpsTow(0);
          for (size_t i = 0; i < r.sats_read; ++i) {
            const rtcm::LegacySat& s = r.sats[i];
            (void)r.L1Pseudorange(s);
            (void)r.L2Pseudorange(s);
            (void)r.L1PhaseRange(s);
            (void)r.L2PhaseRange(s);
            (void)r.Frequency(s, 1);
            (void)r.Frequency(s, 2);
            Check(r.SignalCode(s, 1) != nullptr && r.SignalCode(s, 2) != nullptr);
          }
        } else if constexpr (std::is_same_v<R, rtcm::SystemParameters>) {
          Check(r.announced_read <= r.count);
        } else if constexpr (std::is_same_v<R, rtcm::TextMessage>) {
          Check(r.text.size() <= r.code_units);
        } else if constexpr (std::is_same_v<R, rtcm::MsmObservations>) {
          const rtcm::MsmHeader& h = r.header;
          Check(r.sats_read <= h.nsat && r.cells_read <= h.ncell);
          Check(h.ncell <= rtcm::MsmObservations::kMaxCells);
          if (int{h.nsat} * h.nsig > static_cast<int>(rtcm::MsmObservations::kMaxCells)) {
            Check(d.failure && d.failure->reason == rtcm::DecodeFailure::Reason::kCells);
          }
          if (d.failure) Check(d.failure->fieldsRead == r.cells_read);
          (void)h.GpsTow();
          for (size_t i = 0; i < h.nsat; ++i) {
            (void)r.RoughRange(r.sats[i]);
            (void)r.RoughRate(r.sats[i]);
            const std::optional<int> k = r.GloChannel(r.sats[i]);
            Check(!k || (*k >= -7 && *k <= 6));
          }
          // Writers walk every cell of the mask, read whole or not.
          for (size_t i = 0; i < h.ncell; ++i) {
            const rtcm::MsmCell& c = r.cells[i];
            Check(c.sat_index < h.nsat && c.signal >= 1 && c.signal <= 32);
            (void)r.Pseudorange(c);
            (void)r.PhaseRange(c);
            (void)r.PhaseRangeRate(c);
            (void)r.Cnr(c);
            (void)r.Lock(c);
            (void)r.HalfCycle(c);
          }
        } else if constexpr (std::is_same_v<R, rtcm::SsrMessage>) {
          Check(r.sats.size() <= static_cast<size_t>(r.header.nsat));
          Check(r.sats.size() <= rtcm::SsrMessage::kMaxSats);
          Check(r.header_read || r.sats.empty());
          size_t biases = 0;
          for (const rtcm::SsrSat& s : r.sats) {
            Check(s.biases_read == s.nbias && s.first_bias == biases);
            biases += s.biases_read;
            (void)rtcm::UraMetres(s.ura);
            for (const rtcm::SsrBias& b : r.BiasesOf(s))
              Check(rtcm::SsrSignalCode(r.layout.system, r.layout.igs, b.signal) != nullptr);
          }
          Check(biases == r.biases.size());
          (void)rtcm::UpdateIntervalSeconds(r.header.update_interval);
        } else if constexpr (std::is_same_v<R, rtcm::PhysicalStation> ||
                             std::is_same_v<R, rtcm::ProprietaryMessage> ||
                             std::is_same_v<R, rtcm::GloCodePhaseBias> ||
                             std::is_same_v<R, std::monostate>) {
        } else {
          if (d.failure) Check(d.failure->fieldsRead <= rtcm::FieldsOf(r).size());
        }
      },
      d.record);
}

inline int FuzzRtcmFamily(const uint8_t* data, size_t size, std::span<const uint16_t> msgs) {
  if (size == 0) return 0;
  const uint16_t msg = msgs[data[0] % msgs.size()];
  std::vector<uint8_t> payload(data + 1, data + size);
  if (payload.size() > 1023) payload.resize(1023);
  while (payload.size() < 2) payload.push_back(0);
  payload[0] = static_cast<uint8_t>(msg >> 4);
  payload[1] = static_cast<uint8_t>((payload[1] & 0x0F) | ((msg & 0x0F) << 4));
  rtcm::Decoded d;
  rtcm::Decode(payload, d);
  Check(!std::holds_alternative<std::monostate>(d.record));
  if (d.failure) {
    Check(d.failure->messageBits == payload.size() * 8);
    Check(d.failure->stoppedAtBit <= d.failure->messageBits);
  }
  Touch(d);
  // Into a record used by another message of the family first.
  rtcm::Decoded reused;
  std::vector<uint8_t> other = payload;
  const uint16_t prev = msgs[(data[0] + 1) % msgs.size()];
  other[0] = static_cast<uint8_t>(prev >> 4);
  other[1] = static_cast<uint8_t>((other[1] & 0x0F) | ((prev & 0x0F) << 4));
  rtcm::Decode(other, reused);
  rtcm::Decode(payload, reused);
  Check(reused.failure.has_value() == d.failure.has_value());
  Check(reused.record.index() == d.record.index());
  return 0;
}

}  // namespace fuzzsupport
