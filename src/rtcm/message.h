// One decoder entry for the message types of this layer: a message's bytes in,
// a typed record out. Decoders never throw and never log; a message that does
// not fit its fields gives what was read and why it stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "rtcm/decode_failure.h"
#include "rtcm/ephemeris.h"
#include "rtcm/legacy_obs.h"
#include "rtcm/msm.h"
#include "rtcm/proprietary.h"
#include "rtcm/ssr.h"
#include "rtcm/system_msgs.h"

namespace rtcm {

using Record =
    std::variant<std::monostate, GpsEphemeris, GloEphemeris, BdsEphemeris, GalEphemeris,
                 NavicEphemeris, LegacyObservations, SystemParameters, TextMessage, PhysicalStation,
                 GloCodePhaseBias, MsmObservations, SsrMessage, ProprietaryMessage>;

struct Decoded {
  Record record;  // monostate for a message number this layer does not decode
  std::optional<DecodeFailure> failure;
};

// This layer has a decoder for message number `msg`.
bool Decodes(uint16_t msg);

// Decodes `payload` (the frame without its 3 header and 3 CRC bytes) into
// `out`, reusing its storage. The payload's message number decides the type.
void Decode(std::span<const uint8_t> payload, Decoded& out);

// The message number a payload starts with; 0 when it has fewer than 12 bits.
uint16_t MessageNumber(std::span<const uint8_t> payload);

}  // namespace rtcm
