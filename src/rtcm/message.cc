#include "rtcm/message.h"

#include <algorithm>

#include "rtcm/bit_reader.h"

namespace rtcm {

namespace {

DecodeFailure Failure(DecodeFailure::Reason reason, const BitReader& r, size_t fieldsRead) {
  DecodeFailure f;
  f.reason = reason;
  f.stoppedAtBit = static_cast<uint32_t>(r.StoppedAt());
  f.messageBits = static_cast<uint32_t>(r.MessageBits());
  f.fieldsRead = static_cast<uint16_t>(fieldsRead);
  return f;
}

// After the last field: short when a field ran past the end, long when a
// whole byte behind the fields is not zero. Zero bytes there are padding that
// real senders add (a 1004 of 8 satellites in 134 bytes instead of 133).
std::optional<DecodeFailure> Finish(const BitReader& r, size_t fieldsRead) {
  if (!r.ok()) return Failure(DecodeFailure::Reason::kShort, r, fieldsRead);
  if (!r.OnlyZeroBytesLeft()) return Failure(DecodeFailure::Reason::kLong, r, fieldsRead);
  return std::nullopt;
}

template <class Rec>
std::optional<DecodeFailure> DecodeTable(BitReader& r, uint16_t msg, Record& out) {
  Rec& rec = out.emplace<Rec>();
  rec.msg = msg;
  const uint16_t n = ReadFields(r, FieldsOf(rec), rec);
  return Finish(r, n);
}

std::optional<DecodeFailure> DecodeLegacy(BitReader& r, uint16_t msg, Record& out) {
  LegacyObservations& o = out.emplace<LegacyObservations>();
  o.msg = msg;
  const bool glo = o.Glonass();
  o.station = static_cast<uint16_t>(r.U(12));
  o.epoch_time = static_cast<uint32_t>(r.U(glo ? 27 : 30));
  o.sync = static_cast<uint8_t>(r.U(1));
  o.nsat = static_cast<uint8_t>(r.U(5));
  o.smoothing = static_cast<uint8_t>(r.U(1));
  o.smoothing_interval = static_cast<uint8_t>(r.U(3));
  if (!r.ok()) return Failure(DecodeFailure::Reason::kShort, r, 0);
  const bool full = o.HasAmbiguity();
  const bool l2 = o.HasL2();
  for (size_t i = 0; i < o.nsat; ++i) {
    LegacySat& s = o.sats[i];
    s.sat = static_cast<uint8_t>(r.U(6));
    s.l1_code = static_cast<uint8_t>(r.U(1));
    if (glo) s.freq_channel_raw = static_cast<uint8_t>(r.U(5));
    s.l1_pr = static_cast<uint32_t>(r.U(glo ? 25 : 24));
    s.l1_phr_minus_pr = static_cast<int32_t>(r.S(20));
    s.l1_lock = static_cast<uint8_t>(r.U(7));
    if (full) s.l1_ambiguity = static_cast<uint8_t>(r.U(glo ? 7 : 8));
    if (full) s.l1_cnr = static_cast<uint8_t>(r.U(8));
    if (l2) {
      s.l2_code = static_cast<uint8_t>(r.U(2));
      s.l2_pr_diff = static_cast<int32_t>(r.S(14));
      s.l2_phr_minus_l1_pr = static_cast<int32_t>(r.S(20));
      s.l2_lock = static_cast<uint8_t>(r.U(7));
      if (full) s.l2_cnr = static_cast<uint8_t>(r.U(8));
    }
    if (!r.ok()) {
      s = LegacySat{};
      break;
    }
    ++o.sats_read;
  }
  return Finish(r, o.sats_read);
}

std::optional<DecodeFailure> DecodeMsm(BitReader& r, uint16_t msg, Record& out) {
  MsmObservations& o = out.emplace<MsmObservations>();
  if (std::optional<DecodeFailure> f = ReadMsm(r, msg, o)) return f;
  return Finish(r, o.cells_read);
}

std::optional<DecodeFailure> DecodeSystemParameters(BitReader& r, Record& out) {
  SystemParameters& p = out.emplace<SystemParameters>();
  p.station = static_cast<uint16_t>(r.U(12));
  p.mjd = static_cast<uint32_t>(r.U(16));
  p.seconds_of_day = static_cast<uint32_t>(r.U(17));
  p.count = static_cast<uint8_t>(r.U(5));
  p.leap_seconds = static_cast<int32_t>(r.U(8));
  if (!r.ok()) return Failure(DecodeFailure::Reason::kShort, r, 0);
  for (size_t i = 0; i < p.count; ++i) {
    SystemParameters::Announced a;
    a.msg = static_cast<uint16_t>(r.U(12));
    a.sync = static_cast<uint8_t>(r.U(1));
    a.interval = static_cast<double>(r.U(16)) * 0.1;
    if (!r.ok()) break;
    p.announced[p.announced_read++] = a;
  }
  return Finish(r, p.announced_read);
}

std::optional<DecodeFailure> DecodeText(BitReader& r, Record& out) {
  TextMessage& t = out.emplace<TextMessage>();
  t.station = static_cast<uint16_t>(r.U(12));
  t.mjd = static_cast<uint32_t>(r.U(16));
  t.seconds_of_day = static_cast<uint32_t>(r.U(17));
  t.characters = static_cast<uint8_t>(r.U(7));
  t.code_units = static_cast<uint8_t>(r.U(8));
  if (!r.ok()) return Failure(DecodeFailure::Reason::kShort, r, 0);
  t.text.reserve(t.code_units);
  for (size_t i = 0; i < t.code_units; ++i) {
    const char c = static_cast<char>(r.U(8));
    if (!r.ok()) break;
    t.text.push_back(c);
  }
  return Finish(r, t.text.size());
}

std::optional<DecodeFailure> DecodePhysicalStation(BitReader& r, Record& out) {
  PhysicalStation& p = out.emplace<PhysicalStation>();
  p.station = static_cast<uint16_t>(r.U(12));
  p.physical_station = static_cast<uint16_t>(r.U(12));
  p.itrf_year = static_cast<uint8_t>(r.U(6));
  p.x = static_cast<double>(r.S(38)) * 0.0001;
  p.y = static_cast<double>(r.S(38)) * 0.0001;
  p.z = static_cast<double>(r.S(38)) * 0.0001;
  return Finish(r, r.ok() ? 6 : 0);
}

std::optional<DecodeFailure> DecodeGloBias(BitReader& r, Record& out) {
  GloCodePhaseBias& b = out.emplace<GloCodePhaseBias>();
  b.station = static_cast<uint16_t>(r.U(12));
  b.indicator = static_cast<uint8_t>(r.U(1));
  b.reserved = static_cast<uint8_t>(r.U(3));
  b.mask = static_cast<uint8_t>(r.U(4));
  if (!r.ok()) return Failure(DecodeFailure::Reason::kShort, r, 0);
  size_t n = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (((b.mask >> (3 - i)) & 1u) == 0) continue;
    const auto v = static_cast<int16_t>(r.S(16));
    if (!r.ok()) break;
    b.bias[i] = v;
    ++n;
  }
  return Finish(r, n);
}

std::optional<DecodeFailure> DecodeSsr(BitReader& r, uint16_t msg, Record& out) {
  SsrMessage& m = out.emplace<SsrMessage>();
  m.msg = msg;
  uint8_t subtype = 0;
  if (msg == 4076) {  // the subtype, behind the version, decides the layout
    BitReader peek = r;
    peek.Skip(3);
    subtype = static_cast<uint8_t>(peek.U(8));
  }
  const std::optional<SsrLayout> layout = LayoutOf(msg, subtype);
  if (!layout) return std::nullopt;
  m.layout = *layout;
  const auto header = m.layout.Header();
  const uint16_t n = ReadFields(r, header, m.header);
  if (!r.ok()) return Failure(DecodeFailure::Reason::kShort, r, n);
  m.header_read = true;
  if (m.layout.kind == SsrKind::kOther) return std::nullopt;  // the rest is not ours to read
  FitBdsIod(m.layout, m.header.nsat, r.MessageBits());

  const auto satFields = m.layout.Sat();
  const auto biasFields = m.layout.Bias();
  // Room for what the message can hold, not for what its count claims.
  size_t minSatBits = 0;
  for (const Field<SsrSat>& f : satFields) minSatBits += f.bits;
  const size_t fits = minSatBits ? r.Remaining() / minSatBits : 0;
  m.sats.reserve(std::min<size_t>(static_cast<size_t>(m.header.nsat), fits));
  for (int64_t i = 0; i < m.header.nsat; ++i) {
    SsrSat s;
    ReadFields(r, satFields, s);
    if (!r.ok()) break;
    if (!biasFields.empty()) {
      s.first_bias = static_cast<uint16_t>(m.biases.size());
      for (int64_t j = 0; j < s.nbias; ++j) {
        SsrBias b;
        ReadFields(r, biasFields, b);
        if (!r.ok()) break;
        m.biases.push_back(b);
      }
      if (!r.ok()) {
        m.biases.resize(s.first_bias);
        break;
      }
      s.biases_read = static_cast<uint8_t>(s.nbias);
    }
    m.sats.push_back(s);
  }
  return Finish(r, m.sats.size());
}

}  // namespace

const char* ReasonName(DecodeFailure::Reason r) {
  switch (r) {
    case DecodeFailure::Reason::kShort:
      return "short";
    case DecodeFailure::Reason::kLong:
      return "long";
    case DecodeFailure::Reason::kCells:
      return "cells";
  }
  return "";
}

uint16_t MessageNumber(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return 0;
  return static_cast<uint16_t>((payload[0] << 4) | (payload[1] >> 4));
}

bool Decodes(uint16_t msg) {
  if (MsmSystemOf(msg) != MsmSystem::kNone) return true;
  switch (msg) {
    case 1001:
    case 1002:
    case 1003:
    case 1004:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
    case 1013:
    case 1019:
    case 1020:
    case 1029:
    case 1032:
    case 1041:
    case 1042:
    case 1044:
    case 1045:
    case 1046:
    case 1230:
      return true;
    default:
      return IsSsr(msg) || IsProprietary(msg);
  }
}

void Decode(std::span<const uint8_t> payload, Decoded& out) {
  BitReader r(payload);
  const auto msg = static_cast<uint16_t>(r.U(12));
  std::optional<DecodeFailure>& fail = out.failure;
  if (!r.ok()) {
    out.record.emplace<std::monostate>();
    fail = Failure(DecodeFailure::Reason::kShort, r, 0);
    return;
  }
  if (MsmSystemOf(msg) != MsmSystem::kNone) {
    fail = DecodeMsm(r, msg, out.record);
    return;
  }
  switch (msg) {
    case 1019:
    case 1044:
      fail = DecodeTable<GpsEphemeris>(r, msg, out.record);
      return;
    case 1020:
      fail = DecodeTable<GloEphemeris>(r, msg, out.record);
      return;
    case 1042:
      fail = DecodeTable<BdsEphemeris>(r, msg, out.record);
      return;
    case 1045:
    case 1046:
      fail = DecodeTable<GalEphemeris>(r, msg, out.record);
      return;
    case 1041:
      fail = DecodeTable<NavicEphemeris>(r, msg, out.record);
      return;
    case 1001:
    case 1002:
    case 1003:
    case 1004:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
      fail = DecodeLegacy(r, msg, out.record);
      return;
    case 1013:
      fail = DecodeSystemParameters(r, out.record);
      return;
    case 1029:
      fail = DecodeText(r, out.record);
      return;
    case 1032:
      fail = DecodePhysicalStation(r, out.record);
      return;
    case 1230:
      fail = DecodeGloBias(r, out.record);
      return;
    default:
      break;
  }
  if (IsSsr(msg)) {
    fail = DecodeSsr(r, msg, out.record);
    return;
  }
  if (IsProprietary(msg)) {
    out.record.emplace<ProprietaryMessage>(ProprietaryMessage{msg, ProprietaryCompany(msg)});
    fail.reset();
    return;
  }
  out.record.emplace<std::monostate>();
  fail.reset();
}

}  // namespace rtcm
