#include "observe/rinex_obs_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <variant>

#include "gnss/rtcm_time.h"
#include "gnss/station.h"
#include "logging/output_failures.h"
#include "rtcm/glo_channels.h"
#include "rtcm/msm_signals.h"

namespace observe {

namespace {

constexpr double kLightMs = 299792458.0;
// How long an epoch waits for late messages of its time.
constexpr int64_t kEpochsOpenMs = 60000;

// Minimum lock time in ms of a lock time indicator: DF402 (MSM1..MSM5, 4 bits)
// or DF407 (MSM6, MSM7, 10 bits), by the tables of the format.
uint32_t LockMs(uint16_t lock, bool extended) {
  if (!extended) return lock == 0 ? 0 : 1u << (lock + 4);
  if (lock < 64) return lock;
  if (lock >= 704) return 67108864;
  // From 64 on, every 32 indicator steps the step in ms doubles.
  uint32_t t = 64, start = 64, step = 2;
  while (lock >= start + 32) {
    t += 32 * step;
    start += 32;
    step *= 2;
  }
  return t + (lock - start) * step;
}

// Minimum lock time in ms of a legacy lock time indicator (DF013, DF019,
// DF043, DF049: 7 bits), by the table of the format.
uint32_t LegacyLockMs(uint8_t i) {
  uint32_t s = 937;
  if (i < 24) {
    s = i;
  } else if (i < 48) {
    s = 2u * i - 24;
  } else if (i < 72) {
    s = 4u * i - 120;
  } else if (i < 96) {
    s = 8u * i - 408;
  } else if (i < 120) {
    s = 16u * i - 1176;
  } else if (i < 127) {
    s = 32u * i - 3096;
  }
  return s * 1000;
}

// Legacy GLONASS messages held before the first time of week: beyond them the
// reference time dates them.
constexpr size_t kGlonassHeld = 32;

// How long a satellite's last full pseudorange resolves the ambiguity of a
// message without one: ranges change by under 1 km/s, the ambiguity is 300 km.
constexpr int64_t kRangeKeptMs = 60000;

char SystemLetter(rtcm::MsmSystem s) {
  switch (s) {
    case rtcm::MsmSystem::kGps:
      return 'G';
    case rtcm::MsmSystem::kGlonass:
      return 'R';
    case rtcm::MsmSystem::kGalileo:
      return 'E';
    case rtcm::MsmSystem::kSbas:
      return 'S';
    case rtcm::MsmSystem::kQzss:
      return 'J';
    case rtcm::MsmSystem::kBeiDou:
      return 'C';
    case rtcm::MsmSystem::kNavic:
      return 'I';
    default:
      return 0;
  }
}

}  // namespace

RinexObsOutput::RinexObsOutput(RinexTarget target, RinexObsSettings settings)
    : target_(std::move(target)), settings_(std::move(settings)) {
  header_.program = settings_.program;
  header_.created = util::Time::Now();
  header_.marker = settings_.marker;
  auto spool = util::TempFile::Create("rtcmscope-rinex-obs");
  if (spool.ok()) {
    spool_ = std::move(spool).value();
  } else {
    spoolError_ = spool.status().message();
  }
}

RinexObsOutput::~RinexObsOutput() = default;

void RinexObsOutput::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame) return;
  const gnss::FrameInfo& f = *e.frame;
  if (f.gloChannels) gloChannels_ = f.gloChannels;
  station(f);
  if (f.decoded == nullptr) return;
  const rtcm::Record& r = f.decoded->record;
  if (const auto* m = std::get_if<rtcm::MsmObservations>(&r)) {
    if (!f.timeOutOfRange) msm(*m, f);
  } else if (const auto* o = std::get_if<rtcm::LegacyObservations>(&r)) {
    if (f.decodeFailed || f.decoded->failure) return;
    // A GLONASS time of day needs the day of the data: held until the first
    // message with a time of week, if one comes soon.
    if (o->Glonass() && newest_.IsZero() && heldGlonass_.size() < kGlonassHeld) {
      heldGlonass_.push_back({*o, f.time});
      return;
    }
    legacy(*o, f.time);
  } else if (const auto* p = std::get_if<rtcm::SystemParameters>(&r)) {
    if (!f.decoded->failure) header_.leap_seconds = p->leap_seconds;
  } else if (const auto* b = std::get_if<rtcm::GloCodePhaseBias>(&r)) {
    if (f.decoded->failure) return;
    std::array<std::optional<double>, 4> biases;
    for (int i = 0; i < 4; ++i) {
      if (b->mask & (8 >> i))
        biases[static_cast<size_t>(i)] = b->bias[static_cast<size_t>(i)] * 0.02;
    }
    header_.glo_biases = biases;
  } else if (const auto* s = std::get_if<rtcm::PhysicalStation>(&r)) {
    if (!f.decoded->failure && !havePosition1005_) header_.position = {s->x, s->y, s->z};
  }
}

void RinexObsOutput::station(const gnss::FrameInfo& f) {
  if (f.decodeFailed) return;
  if (f.station) {
    header_.position = {f.station->X, f.station->Y, f.station->Z};
    havePosition1005_ = true;
    if (f.msgid == 1006) header_.antenna_height = f.station->AntennaHeight;
  }
  if (f.descriptor) {
    const gnss::Gnss1033Rec& d = *f.descriptor;
    if (!d.AntennaDescriptor.empty()) header_.antenna_type = d.AntennaDescriptor;
    if (!d.AntennaSerialNumber.empty()) header_.antenna_serial = d.AntennaSerialNumber;
    if (!d.ReceiverType.empty()) header_.receiver_type = d.ReceiverType;
    if (!d.ReceiverFirmware.empty()) header_.receiver_firmware = d.ReceiverFirmware;
    if (!d.ReceiverSerialNumber.empty()) header_.receiver_serial = d.ReceiverSerialNumber;
  }
}

namespace {

uint32_t TypeOf(char kind, std::string_view code) {
  const char t[3] = {kind, code[0], code[1]};
  return rinex::PackCode(t);
}

// A signal's key in the lock and phase tables: satellite, code and source.
uint64_t SignalKey(uint32_t sat, std::string_view code, bool legacy) {
  return (uint64_t{legacy} << 48) | (uint64_t{sat} << 16) |
         (uint64_t{static_cast<uint8_t>(code[0])} << 8) | static_cast<uint8_t>(code[1]);
}

}  // namespace

void RinexObsOutput::msm(const rtcm::MsmObservations& m, const gnss::FrameInfo& f) {
  const rtcm::MsmSystem sys = m.header.System();
  const char letter = SystemLetter(sys);
  if (letter == 0) return;
  OpenEpoch* epoch = epochAt(f.time);
  if (!heldGlonass_.empty()) placeHeldGlonass();
  const bool kept = epoch != nullptr;
  const bool carriesC = m.Has(rtcm::MsmDf::kFinePr) || m.Has(rtcm::MsmDf::kFinePrExt);
  const bool carriesL = m.Has(rtcm::MsmDf::kFinePhase) || m.Has(rtcm::MsmDf::kFinePhExt);
  const bool carriesD = m.Has(rtcm::MsmDf::kFineRate);
  const bool carriesS = m.Has(rtcm::MsmDf::kCnr) || m.Has(rtcm::MsmDf::kCnrExt);
  // The system letter each signal's types were listed with in this message:
  // listed once, not once per satellite (the span's set is the costly part).
  std::array<char, 33> typesListed{};
  for (size_t i = 0; i < m.cells_read; ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    const rtcm::MsmSat& s = m.sats[c.sat_index];
    const std::string_view cd = rtcm::MsmSignalCode(sys, c.signal);
    if (cd.size() != 2) continue;
    char code[8] = "NNN";
    if (sys == rtcm::MsmSystem::kSbas) {
      // RINEX numbers SBAS satellites by PRN - 100: satellite ID 1 is PRN 120.
      std::snprintf(code, sizeof code, "S%02d", c.sat + 19);
    } else {
      const std::string_view v = rtcm::MsmSatCode(sys, c.sat);
      std::memcpy(code, v.data(), std::min<size_t>(v.size(), 3));
    }
    const uint32_t sat = rinex::PackCode(code);
    std::optional<int> k;
    if (sys == rtcm::MsmSystem::kGlonass) {
      k = m.GloChannel(s);
      if (!k && gloChannels_) {
        if (const auto ch = gloChannels_->Of(c.sat)) k = ch->k;
      }
      if (!k) {
        if (const auto l = legacyChannels_.find(c.sat); l != legacyChannels_.end()) k = l->second;
      }
      gloSlots_[c.sat & 0xFF] = true;
    }
    const double hz = rtcm::MsmCarrierHz(sys, c.signal, k);
    const bool phaseOk = hz > 0 && (sys != rtcm::MsmSystem::kGlonass || k.has_value());
    const double lambda = phaseOk ? kLightMs / hz : 0;
    const std::optional<double> pr = m.Pseudorange(c);
    if (pr) ranges_[sat] = {*pr, f.time};
    const std::optional<double> ph = m.PhaseRange(c);
    uint8_t lli = 0;
    if (ph && phaseOk) {
      if (const auto lock = m.Lock(c)) {
        lli =
            lossOfLock(SignalKey(sat, cd, false), LockMs(*lock, m.ExtendedLock()), 0, f.time, kept);
      }
    }
    if (!kept) continue;
    if (typesListed[c.signal] != code[0]) {
      typesListed[c.signal] = code[0];
      const uint32_t sysOfSat = static_cast<uint32_t>(code[0]) << 24;  // SBAS in GPS IDs: 'S'
      if (carriesC) epoch->types.push_back(sysOfSat | TypeOf('C', cd));
      if (carriesL) epoch->types.push_back(sysOfSat | TypeOf('L', cd));
      if (carriesD) epoch->types.push_back(sysOfSat | TypeOf('D', cd));
      if (carriesS) epoch->types.push_back(sysOfSat | TypeOf('S', cd));
    }
    const std::optional<double> cnr = m.Cnr(c);
    const uint8_t ssi = cnr ? rinex::SsiOfCnr(*cnr) : 0;  // given with the phase, as RINEX began
    if (pr) epoch->puts.push_back({sat, TypeOf('C', cd), {*pr, 0, 0}, false});
    if (ph && phaseOk) {
      if (m.HalfCycle(c).value_or(0)) lli |= 2;
      epoch->puts.push_back({sat, TypeOf('L', cd), {*ph / lambda, lli, ssi}, false});
    }
    if (const auto rate = m.PhaseRangeRate(c); rate && phaseOk) {
      epoch->puts.push_back({sat, TypeOf('D', cd), {-*rate / lambda, 0, 0}, false});
    }
    if (cnr) epoch->puts.push_back({sat, TypeOf('S', cd), {*cnr, 0, 0}, false});
  }
}

uint8_t RinexObsOutput::lossOfLock(uint64_t key, uint32_t ms, uint32_t belowMs, const util::Time& t,
                                   bool kept) {
  Lock& prev = locks_[key];
  uint8_t lli = 0;
  if (prev.seen) {
    const double sinceMs = t.SecondsSince(prev.at) * 1000;
    lli = ms < prev.ms || (belowMs > 0 && sinceMs >= belowMs) ? 1 : 0;
  }
  prev.ms = ms;
  prev.at = t;
  prev.seen = true;
  if (!kept) {
    prev.pending |= lli;
    return 0;
  }
  lli |= prev.pending;
  prev.pending = 0;
  return lli;
}

bool RinexObsOutput::onGrid(const util::Time& t) const {
  const int64_t step = settings_.interval_ms;
  if (step <= 0) return true;
  if (t.nsec % 1000000 != 0) return false;
  const int64_t ms = t.sec * 1000 + t.nsec / 1000000;
  return ms % step == 0;
}

RinexObsOutput::OpenEpoch* RinexObsOutput::epochAt(const util::Time& t) {
  // Senders interleave systems of different epochs (and some date a system
  // seconds off): epochs stay open a while, so each time gets one record, in
  // time order.
  if (newest_.IsZero() || newest_ < t) newest_ = t;
  while (!open_.empty() && open_.begin()->first < newest_.AddMillis(-kEpochsOpenMs)) spoolEpoch();
  if (!onGrid(t)) return nullptr;
  const auto [it, added] = open_.try_emplace(t);
  if (added && !spare_.empty()) {
    it->second = std::move(spare_.back());
    spare_.pop_back();
  }
  return &it->second;
}

void RinexObsOutput::placeHeldGlonass() {
  std::vector<HeldLegacy> held;
  held.swap(heldGlonass_);
  for (const HeldLegacy& h : held) legacy(h.obs, h.time);
}

void RinexObsOutput::legacy(const rtcm::LegacyObservations& o, const util::Time& time) {
  // The epoch field is a time of week (GLONASS: of the day), placed next to
  // the data before it.
  const util::Time near = newest_.IsZero() ? time : newest_;
  const auto tow = o.GpsTow(static_cast<uint32_t>(gnss::Time2GpsT(near) * 1000));
  if (!tow) return;
  const util::Time t = gnss::TOW2Time(near, *tow);
  const bool glo = o.Glonass();
  OpenEpoch* epoch = epochAt(t);
  if (!glo && !heldGlonass_.empty()) placeHeldGlonass();
  for (size_t i = 0; i < o.sats_read; ++i) {
    rtcm::LegacySat s = o.sats[i];
    char code[8];
    if (s.sat >= 1 && s.sat <= 32) {
      std::snprintf(code, sizeof code, "%c%02d", glo ? 'R' : 'G', s.sat);
    } else if (!glo && s.sat >= 40 && s.sat <= 58) {
      // SBAS PRN 120..138 as satellite IDs 40..58; RINEX numbers them PRN - 100.
      std::snprintf(code, sizeof code, "S%02d", s.sat + 80 - 100);
    } else {
      continue;
    }
    const uint32_t sat = rinex::PackCode(code);
    if (glo) {
      if (!o.Frequency(s, 1)) continue;
      legacyChannels_[s.sat] = int{s.freq_channel_raw} - 7;
      gloSlots_[s.sat] = true;
    }
    if (!o.HasAmbiguity()) {
      // The code is sent modulo one ambiguity unit: completed from the
      // satellite's last full range, else left out.
      const auto r = ranges_.find(sat);
      if (r == ranges_.end() || r->second.at < t.AddMillis(-kRangeKeptMs) ||
          r->second.at > t.AddMillis(kRangeKeptMs)) {
        continue;
      }
      const double unit =
          glo ? rtcm::LegacyObservations::kGloAmbiguityM : rtcm::LegacyObservations::kGpsAmbiguityM;
      const double n = std::round((r->second.m - s.l1_pr * 0.02) / unit);
      if (n < 0 || n > 255) continue;
      s.l1_ambiguity = static_cast<uint8_t>(n);
    }
    const double l1pr = o.L1Pseudorange(s);
    ranges_[sat] = {l1pr, t};
    legacyBand(o, s, sat, 1, l1pr, t, epoch);
    if (o.HasL2()) legacyBand(o, s, sat, 2, l1pr, t, epoch);
  }
}

void RinexObsOutput::legacyBand(const rtcm::LegacyObservations& o, const rtcm::LegacySat& s,
                                uint32_t sat, int band, double l1pr, const util::Time& t,
                                OpenEpoch* epoch) {
  const std::string_view cd = o.SignalCode(s, band);
  if (cd.size() != 2) return;
  const bool l1 = band == 1;
  const std::optional<double> pr = l1 ? std::optional<double>(l1pr) : o.L2Pseudorange(s);
  const std::optional<double> phr = l1 ? o.L1PhaseRange(s) : o.L2PhaseRange(s);
  const uint8_t cnrRaw = l1 ? s.l1_cnr : s.l2_cnr;
  const bool hasCnr = o.HasAmbiguity() && cnrRaw != rtcm::LegacySat::kCnrNotGiven;
  const double cnr = cnrRaw * 0.25;
  const uint32_t sys = (sat >> 16) << 24;
  auto put = [&](char kind, rinex::ObsValue v) {
    epoch->types.push_back(sys | TypeOf(kind, cd));
    epoch->puts.push_back({sat, TypeOf(kind, cd), v, true});
  };
  // The lock is followed while the phase is invalid too: a loss there goes
  // with the next phase. A lock shorter than the time since the signal's last
  // epoch began after it.
  const uint8_t indicator = l1 ? s.l1_lock : s.l2_lock;
  const uint32_t below = indicator < 127 ? LegacyLockMs(static_cast<uint8_t>(indicator + 1)) : 0;
  const uint8_t lli = lossOfLock(SignalKey(sat, cd, true), LegacyLockMs(indicator), below, t,
                                 epoch != nullptr && phr.has_value());
  if (phr) {
    const double lambda = kLightMs / *o.Frequency(s, band);
    // Phase minus pseudorange wraps by 1500 cycles where the sender keeps it in
    // its field's range: continued from the previous epoch.
    double offset = (*phr - l1pr) / lambda;
    const auto [prev, first] = legacyPhaseOffset_.try_emplace(SignalKey(sat, cd, true), offset);
    if (!first) {
      if (offset < prev->second - 750) {
        offset += 1500;
      } else if (offset > prev->second + 750) {
        offset -= 1500;
      }
      prev->second = offset;
    }
    if (epoch == nullptr) return;
    if (pr) put('C', {*pr, 0, 0});
    put('L', {l1pr / lambda + offset, lli, hasCnr ? rinex::SsiOfCnr(cnr) : uint8_t{0}});
  } else if (epoch == nullptr) {
    return;
  } else if (pr) {
    put('C', {*pr, 0, 0});
  }
  if (hasCnr) put('S', {cnr, 0, 0});
}

void RinexObsOutput::spoolEpoch() {
  if (open_.empty()) return;
  const util::Time time = open_.begin()->first;
  OpenEpoch& epoch = open_.begin()->second;
  if (spanEpochs_ > 0 && !target_.SameSpan(spanFirst_, time)) closeSpan();
  if (spanEpochs_ == 0) {
    header_.first_obs = time;
    spanFirst_ = time;
  } else {
    ++steps_[static_cast<int64_t>(std::llround(time.SecondsSince(spanLast_) * 1000))];
  }
  spanLast_ = time;
  ++spanEpochs_;
  for (const uint32_t t : epoch.types) {
    if (!spanTypes_.insert(t).second) continue;
    const char name[2] = {static_cast<char>(t >> 8), static_cast<char>(t)};
    header_.types[static_cast<char>(t >> 24)].Add(static_cast<char>(t >> 16), std::string(name, 2));
  }
  // One value per satellite and type: an MSM's last, else a legacy message's
  // first; satellites in code order.
  std::stable_sort(epoch.puts.begin(), epoch.puts.end(), [](const Put& a, const Put& b) {
    return a.sat != b.sat ? a.sat < b.sat : a.type < b.type;
  });
  entries_.clear();
  for (size_t i = 0; i < epoch.puts.size();) {
    size_t end = i;
    const Put* pick = &epoch.puts[i];
    for (; end < epoch.puts.size() && epoch.puts[end].sat == epoch.puts[i].sat &&
           epoch.puts[end].type == epoch.puts[i].type;
         ++end) {
      if (!epoch.puts[end].weak) pick = &epoch.puts[end];
    }
    entries_.push_back({pick->sat, pick->type, pick->value});
    i = end;
  }
  if (spool_ && spoolError_.empty()) {
    // Fixed-size binary records: the spool is written and read back whole, and
    // text forms of doubles cost more than the whole decoding.
    std::FILE* f = spool_->File();
    const SpoolEpoch head{time.sec, static_cast<int32_t>(time.nsec),
                          static_cast<uint32_t>(entries_.size())};
    bool ok = std::fwrite(&head, sizeof head, 1, f) == 1;
    ok = ok && std::fwrite(entries_.data(), sizeof(rinex::ObsEntry), entries_.size(), f) ==
                   entries_.size();
    if (!ok) spoolFailed(std::strerror(errno));
  }
  ++epochs_;
  epoch.puts.clear();
  epoch.types.clear();
  spare_.push_back(std::move(epoch));
  open_.erase(open_.begin());
}

void RinexObsOutput::spoolFailed(const std::string& reason) {
  if (spoolError_.empty()) spoolError_ = (spool_ ? spool_->Path() + ": " : "") + reason;
}

void RinexObsOutput::closeSpan() {
  // The step that came most often is the interval of the file's name.
  int64_t interval = settings_.interval_ms;
  uint64_t most = 0;
  for (const auto& [ms, n] : steps_) {
    if (n > most && settings_.interval_ms == 0) {
      most = n;
      interval = ms;
    }
  }
  const int64_t seconds =
      static_cast<int64_t>(std::ceil(spanLast_.SecondsSince(spanFirst_) + interval / 1000.0));
  const std::string path = target_.PathOf(spanFirst_, seconds, interval, "MO");
  const std::string output = "RINEX observation file " + path;
  const uint64_t epochs = spanEpochs_;
  spanEpochs_ = 0;
  steps_.clear();
  for (int slot = 0; slot < 256; ++slot) {
    if (!gloSlots_[static_cast<size_t>(slot)]) continue;
    if (const auto ch = gloChannels_ ? gloChannels_->Of(slot) : std::nullopt) {
      header_.glo_channels[slot] = ch->k;
    } else if (const auto k = legacyChannels_.find(slot); k != legacyChannels_.end()) {
      header_.glo_channels[slot] = k->second;
    }
  }
  std::map<char, std::vector<rinex::ObsType>> types;
  for (const auto& [sys, st] : header_.types) types[sys] = st.List();
  const std::string headerText = rinex::ObsHeaderText(header_);
  header_.types.clear();
  spanTypes_.clear();
  // Epochs are read back from the spool; one that failed loses them all.
  if (!spoolError_.empty()) {
    logging::NoteOutputFailure(output, "temporary file " + spoolError_, epochs,
                               "rtcmscope: cannot keep the epochs of " + output +
                                   " in a temporary file (" + spoolError_ +
                                   "); RINEX observation lines are lost\n");
    return;
  }
  auto file = target_.Open(spanFirst_, seconds, interval, "MO");
  if (!file.ok()) {
    logging::NoteOutputFailure(output, file.status().message(), epochs + 1,
                               "rtcmscope: cannot create " + output + ": " +
                                   file.status().message() +
                                   "; RINEX observation lines are lost\n");
    if (!spool_->Truncate()) spoolFailed(std::strerror(errno));
    return;
  }
  {
    BackgroundFdWriter writer(file.value().fd, output, "RINEX observation lines");
    auto write = [&](std::string& text, uint64_t lines) {
      buf_.assign(text.begin(), text.end());
      writer.Submit(buf_, text.size(), lines);
      text.clear();
    };
    std::string text = headerText;
    write(text, 1);
    std::FILE* f = spool_->File();
    std::fflush(f);
    std::rewind(f);
    const rinex::ObsColumns columns(types);
    uint64_t lines = 0, read = 0;
    SpoolEpoch head{};
    while (std::fread(&head, sizeof head, 1, f) == 1) {
      entries_.resize(head.values);
      if (std::fread(entries_.data(), sizeof(rinex::ObsEntry), head.values, f) != head.values) {
        break;
      }
      rinex::AppendObsEpochText(text, util::Time{head.sec, head.nsec}, entries_.data(),
                                entries_.size(), columns);
      ++lines;
      ++read;
      if (text.size() > (1 << 20)) {
        write(text, lines);
        lines = 0;
      }
    }
    if (!text.empty()) write(text, lines);
    if (std::ferror(f) || read != epochs) {
      const std::string reason =
          spool_->Path() + ": " + (std::ferror(f) ? std::strerror(errno) : "cut short");
      logging::NoteOutputFailure(
          output, "temporary file " + reason, epochs - std::min(read, epochs),
          "rtcmscope: cannot read back the epochs of " + output + " from a temporary file (" +
              reason + "); RINEX observation lines are lost\n");
    }
    writer.Finish();
  }
  RinexTarget::Close(file.value());
  if (!spool_->Truncate()) spoolFailed(std::strerror(errno));
}

void RinexObsOutput::Finish() {
  placeHeldGlonass();
  while (!open_.empty()) spoolEpoch();
  if (spanEpochs_ > 0 || !target_.Named()) {
    if (spanEpochs_ == 0) spanFirst_ = spanLast_ = util::Time{};
    closeSpan();
  }
}

}  // namespace observe
