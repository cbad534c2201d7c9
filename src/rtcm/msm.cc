#include "rtcm/msm.h"

#include <bit>

#include "rtcm/bit_reader.h"

namespace rtcm {

namespace {

using D = MsmDf;

// The body of each MSM number, field by field: satellite fields first, then
// cell fields.
constexpr MsmDf kMsm1[] = {D::kRoughMod, D::kFinePr};
constexpr MsmDf kMsm2[] = {D::kRoughMod, D::kFinePhase, D::kLock, D::kHalf};
constexpr MsmDf kMsm3[] = {D::kRoughMod, D::kFinePr, D::kFinePhase, D::kLock, D::kHalf};
constexpr MsmDf kMsm4[] = {D::kRoughMs, D::kRoughMod, D::kFinePr, D::kFinePhase,
                           D::kLock,    D::kHalf,     D::kCnr};
constexpr MsmDf kMsm5[] = {D::kRoughMs,   D::kExtInfo, D::kRoughMod, D::kRoughRate, D::kFinePr,
                           D::kFinePhase, D::kLock,    D::kHalf,     D::kCnr,       D::kFineRate};
constexpr MsmDf kMsm6[] = {D::kRoughMs, D::kRoughMod, D::kFinePrExt, D::kFinePhExt,
                           D::kLockExt, D::kHalf,     D::kCnrExt};
constexpr MsmDf kMsm7[] = {D::kRoughMs,   D::kExtInfo, D::kRoughMod, D::kRoughRate, D::kFinePrExt,
                           D::kFinePhExt, D::kLockExt, D::kHalf,     D::kCnrExt,    D::kFineRate};

struct Width {
  uint8_t bits;
  bool perSat;
  bool isSigned;
};

constexpr Width WidthOf(MsmDf df) {
  switch (df) {
    case D::kRoughMs:
      return {8, true, false};
    case D::kExtInfo:
      return {4, true, false};
    case D::kRoughMod:
      return {10, true, false};
    case D::kRoughRate:
      return {14, true, true};
    case D::kFinePr:
      return {15, false, true};
    case D::kFinePhase:
      return {22, false, true};
    case D::kLock:
      return {4, false, false};
    case D::kHalf:
      return {1, false, false};
    case D::kCnr:
      return {6, false, false};
    case D::kFineRate:
      return {15, false, true};
    case D::kFinePrExt:
      return {20, false, true};
    case D::kFinePhExt:
      return {24, false, true};
    case D::kLockExt:
      return {10, false, false};
    case D::kCnrExt:
      return {10, false, false};
  }
  return {0, false, false};
}

// Reads field `df` over `n` entries into member `m`; returns the entries read
// before the message ended. The width is a constant: each column is a tight loop.
template <MsmDf df, class E, class T>
size_t ReadColumn(BitReader& r, std::array<E, 64>& entries, T E::*m, size_t n) {
  constexpr Width w = WidthOf(df);
  if (r.Fits(n * w.bits)) {
    for (size_t i = 0; i < n; ++i) {
      if constexpr (w.isSigned) {
        entries[i].*m = static_cast<T>(r.SInside(w.bits));
      } else {
        entries[i].*m = static_cast<T>(r.UInside(w.bits));
      }
    }
    return n;
  }
  size_t i = 0;
  for (; i < n; ++i) {
    const int64_t v = w.isSigned ? r.S(w.bits) : static_cast<int64_t>(r.U(w.bits));
    if (!r.ok()) break;
    entries[i].*m = static_cast<T>(v);
  }
  return i;
}

size_t ReadField(BitReader& r, MsmDf df, size_t n, MsmObservations& o) {
  switch (df) {
    case D::kRoughMs:
      return ReadColumn<D::kRoughMs>(r, o.sats, &MsmSat::rough_ms, n);
    case D::kExtInfo:
      return ReadColumn<D::kExtInfo>(r, o.sats, &MsmSat::ext_info, n);
    case D::kRoughMod:
      return ReadColumn<D::kRoughMod>(r, o.sats, &MsmSat::rough_mod, n);
    case D::kRoughRate:
      return ReadColumn<D::kRoughRate>(r, o.sats, &MsmSat::rough_rate, n);
    case D::kFinePr:
      return ReadColumn<D::kFinePr>(r, o.cells, &MsmCell::fine_pr, n);
    case D::kFinePrExt:
      return ReadColumn<D::kFinePrExt>(r, o.cells, &MsmCell::fine_pr, n);
    case D::kFinePhase:
      return ReadColumn<D::kFinePhase>(r, o.cells, &MsmCell::fine_phase, n);
    case D::kFinePhExt:
      return ReadColumn<D::kFinePhExt>(r, o.cells, &MsmCell::fine_phase, n);
    case D::kLock:
      return ReadColumn<D::kLock>(r, o.cells, &MsmCell::lock, n);
    case D::kLockExt:
      return ReadColumn<D::kLockExt>(r, o.cells, &MsmCell::lock, n);
    case D::kHalf:
      return ReadColumn<D::kHalf>(r, o.cells, &MsmCell::half, n);
    case D::kCnr:
      return ReadColumn<D::kCnr>(r, o.cells, &MsmCell::cnr, n);
    case D::kCnrExt:
      return ReadColumn<D::kCnrExt>(r, o.cells, &MsmCell::cnr, n);
    case D::kFineRate:
      return ReadColumn<D::kFineRate>(r, o.cells, &MsmCell::fine_rate, n);
  }
  return 0;
}

}  // namespace

MsmSystem MsmSystemOf(uint16_t msg) {
  if (msg < 1071 || msg > 1137 || msg % 10 == 0 || msg % 10 > 7) return MsmSystem::kNone;
  switch (msg / 10) {
    case 107:
      return MsmSystem::kGps;
    case 108:
      return MsmSystem::kGlonass;
    case 109:
      return MsmSystem::kGalileo;
    case 110:
      return MsmSystem::kSbas;
    case 111:
      return MsmSystem::kQzss;
    case 112:
      return MsmSystem::kBeiDou;
    case 113:
      return MsmSystem::kNavic;
    default:
      return MsmSystem::kNone;
  }
}

int MsmNumberOf(uint16_t msg) { return MsmSystemOf(msg) == MsmSystem::kNone ? 0 : msg % 10; }

std::span<const MsmDf> MsmFieldsOf(int msm) {
  switch (msm) {
    case 1:
      return kMsm1;
    case 2:
      return kMsm2;
    case 3:
      return kMsm3;
    case 4:
      return kMsm4;
    case 5:
      return kMsm5;
    case 6:
      return kMsm6;
    case 7:
      return kMsm7;
    default:
      return {};
  }
}

bool Carries(int msm, MsmDf df) {
  for (MsmDf f : MsmFieldsOf(msm))
    if (f == df) return true;
  return false;
}

uint32_t MsmHeader::GpsTow() const {
  constexpr int64_t kWeekMs = 604800000;
  int64_t t;
  switch (System()) {
    case MsmSystem::kGlonass: {
      const int64_t day = epoch_time >> 27;
      const int64_t tod = epoch_time & ((1u << 27) - 1);
      t = day * 86400000 + tod - 10782000;
      break;
    }
    case MsmSystem::kBeiDou:
      t = int64_t{epoch_time} + 14000;
      break;
    default:
      t = epoch_time;
      break;
  }
  t %= kWeekMs;
  if (t < 0) t += kWeekMs;
  return static_cast<uint32_t>(t);
}

std::optional<DecodeFailure> ReadMsm(BitReader& r, uint16_t msg, MsmObservations& o) {
  const auto shortAt = [&r](size_t cells) {
    DecodeFailure f;
    f.reason = DecodeFailure::Reason::kShort;
    f.stoppedAtBit = static_cast<uint32_t>(r.StoppedAt());
    f.messageBits = static_cast<uint32_t>(r.MessageBits());
    f.fieldsRead = static_cast<uint16_t>(cells);
    return f;
  };
  MsmHeader& h = o.header;
  h.msg = msg;
  for (MsmDf df : MsmFieldsOf(MsmNumberOf(msg)))
    o.carried = static_cast<uint16_t>(o.carried | (1u << static_cast<unsigned>(df)));
  h.station = static_cast<uint16_t>(r.U(12));
  h.epoch_time = static_cast<uint32_t>(r.U(30));
  h.multiple = static_cast<uint8_t>(r.U(1));
  h.iods = static_cast<uint8_t>(r.U(3));
  h.reserved = static_cast<uint8_t>(r.U(7));
  h.clock_steering = static_cast<uint8_t>(r.U(2));
  h.external_clock = static_cast<uint8_t>(r.U(2));
  h.smoothing = static_cast<uint8_t>(r.U(1));
  h.smoothing_interval = static_cast<uint8_t>(r.U(3));
  h.sat_mask = r.U(64);
  h.sig_mask = static_cast<uint32_t>(r.U(32));
  if (!r.ok()) return shortAt(0);
  h.nsat = static_cast<uint8_t>(std::popcount(h.sat_mask));
  h.nsig = static_cast<uint8_t>(std::popcount(h.sig_mask));
  for (int j = 0, n = 0; j < 64; ++j)
    if ((h.sat_mask >> (63 - j)) & 1u)
      o.sats[static_cast<size_t>(n++)].id = static_cast<uint8_t>(j + 1);
  const int grid = int{h.nsat} * int{h.nsig};
  if (grid > static_cast<int>(MsmObservations::kMaxCells)) {
    DecodeFailure f;
    f.reason = DecodeFailure::Reason::kCells;
    f.stoppedAtBit = static_cast<uint32_t>(r.Position());
    f.messageBits = static_cast<uint32_t>(r.MessageBits());
    return f;
  }
  h.cell_mask = r.U(static_cast<unsigned>(grid));
  if (!r.ok()) return shortAt(0);
  h.ncell = static_cast<uint8_t>(std::popcount(h.cell_mask));

  // Each cell's satellite and signal, from the masks.
  uint8_t sigIds[32];
  for (int k = 0, n = 0; k < 32; ++k)
    if ((h.sig_mask >> (31 - k)) & 1u) sigIds[n++] = static_cast<uint8_t>(k + 1);
  for (int k = 0, n = 0; k < grid; ++k) {
    if (((h.cell_mask >> (grid - 1 - k)) & 1u) == 0) continue;
    MsmCell& c = o.cells[static_cast<size_t>(n++)];
    c.sat_index = static_cast<uint8_t>(k / h.nsig);
    c.sat = o.sats[c.sat_index].id;
    c.signal = sigIds[k % h.nsig];
  }

  // Field by field, each over every satellite or every cell. A satellite or a
  // cell counts as read when its last field lay inside the message; values
  // read before a cut stay in place.
  size_t satsWhole = h.nsat;
  size_t cellsWhole = h.ncell;
  for (MsmDf df : MsmFieldsOf(MsmNumberOf(msg))) {
    const bool perSat = WidthOf(df).perSat;
    const size_t i = ReadField(r, df, perSat ? h.nsat : h.ncell, o);
    size_t& whole = perSat ? satsWhole : cellsWhole;
    if (i < whole) whole = i;
  }
  o.sats_read = static_cast<uint8_t>(satsWhole);
  o.cells_read = static_cast<uint8_t>(cellsWhole);
  if (!r.ok()) return shortAt(cellsWhole);
  return std::nullopt;
}

std::optional<int> MsmObservations::GloChannel(const MsmSat& s) const {
  if (header.System() != MsmSystem::kGlonass || !Has(MsmDf::kExtInfo) || s.ext_info > 13)
    return std::nullopt;
  return int{s.ext_info} - 7;
}

}  // namespace rtcm
