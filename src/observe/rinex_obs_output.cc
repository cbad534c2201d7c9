#include "observe/rinex_obs_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <variant>

#include "gnss/station.h"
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

RinexObsOutput::RinexObsOutput(int fd, std::string output, std::string program, std::string marker)
    : writer_(fd, std::move(output), "RINEX observation lines") {
  header_.program = std::move(program);
  header_.created = util::Time::Now();
  header_.marker = std::move(marker);
  spool_ = std::tmpfile();
}

RinexObsOutput::~RinexObsOutput() {
  if (spool_) std::fclose(spool_);
}

void RinexObsOutput::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind != gnss::EventKind::kFrame) return;
  const gnss::FrameInfo& f = *e.frame;
  if (f.gloChannels) gloChannels_ = f.gloChannels;
  station(f);
  if (f.decoded == nullptr) return;
  const rtcm::Record& r = f.decoded->record;
  if (const auto* m = std::get_if<rtcm::MsmObservations>(&r)) {
    if (!f.timeOutOfRange) msm(*m, f);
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

void RinexObsOutput::msm(const rtcm::MsmObservations& m, const gnss::FrameInfo& f) {
  const rtcm::MsmSystem sys = m.header.System();
  const char letter = SystemLetter(sys);
  if (letter == 0) return;
  // Senders interleave systems of different epochs (and some date a system
  // seconds off): epochs stay open a while, so each time gets one record, in
  // time order.
  if (newest_.IsZero() || newest_ < f.time) newest_ = f.time;
  while (!open_.empty() && open_.begin()->first < newest_.AddMillis(-kEpochsOpenMs)) spoolEpoch();
  rinex::ObsEpoch& epoch = open_[f.time];
  epoch.time = f.time;
  const bool carriesC = m.Has(rtcm::MsmDf::kFinePr) || m.Has(rtcm::MsmDf::kFinePrExt);
  const bool carriesL = m.Has(rtcm::MsmDf::kFinePhase) || m.Has(rtcm::MsmDf::kFinePhExt);
  const bool carriesD = m.Has(rtcm::MsmDf::kFineRate);
  const bool carriesS = m.Has(rtcm::MsmDf::kCnr) || m.Has(rtcm::MsmDf::kCnrExt);
  for (size_t i = 0; i < m.cells_read; ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    const rtcm::MsmSat& s = m.sats[c.sat_index];
    const std::string_view code = rtcm::MsmSignalCode(sys, c.signal);
    if (code.empty()) continue;
    std::string sat(rtcm::MsmSatCode(sys, c.sat));
    if (sys == rtcm::MsmSystem::kSbas) {
      // RINEX numbers SBAS satellites by PRN - 100: satellite ID 1 is PRN 120.
      char prn[8];
      std::snprintf(prn, sizeof prn, "S%02d", c.sat + 19);
      sat = prn;
    }
    const char sysOfSat = sat[0];  // GPS IDs of SBAS satellites say 'S'
    rinex::SystemTypes& types = header_.types[sysOfSat];
    const std::string cd(code);
    if (carriesC) types.Add('C', cd);
    if (carriesL) types.Add('L', cd);
    if (carriesD) types.Add('D', cd);
    if (carriesS) types.Add('S', cd);
    std::optional<int> k;
    if (sys == rtcm::MsmSystem::kGlonass) {
      k = m.GloChannel(s);
      if (!k && gloChannels_) {
        if (const auto ch = gloChannels_->Of(c.sat)) k = ch->k;
      }
      gloSlots_[c.sat] = true;
    }
    const double hz = rtcm::MsmCarrierHz(sys, c.signal, k);
    const bool phaseOk = hz > 0 && (sys != rtcm::MsmSystem::kGlonass || k.has_value());
    const double lambda = phaseOk ? kLightMs / hz : 0;
    std::map<std::string, rinex::ObsValue>& out = epoch.sats[sat];
    const std::optional<double> cnr = m.Cnr(c);
    const uint8_t ssi = cnr ? rinex::SsiOfCnr(*cnr) : 0;  // given with the phase, as RINEX began
    if (const auto pr = m.Pseudorange(c)) out["C" + cd] = {*pr, 0, 0};
    if (const auto ph = m.PhaseRange(c); ph && phaseOk) {
      uint8_t lli = 0;
      if (const auto lock = m.Lock(c)) {
        const uint32_t ms = LockMs(*lock, m.ExtendedLock());
        Lock& prev = locks_[sat + cd];
        const bool seen = !prev.at.IsZero();
        if (seen && ms < prev.ms) lli |= 1;
        prev = {ms, f.time};
      }
      if (m.HalfCycle(c).value_or(0)) lli |= 2;
      out["L" + cd] = {*ph / lambda, lli, ssi};
    }
    if (const auto rate = m.PhaseRangeRate(c); rate && phaseOk) {
      out["D" + cd] = {-*rate / lambda, 0, 0};
    }
    if (cnr) out["S" + cd] = {*cnr, 0, 0};
  }
}

void RinexObsOutput::spoolEpoch() {
  if (open_.empty()) return;
  const rinex::ObsEpoch& epoch = open_.begin()->second;
  if (epochs_ == 0) header_.first_obs = epoch.time;
  if (spool_) {
    // Fixed-size binary records: the spool is written and read back whole, and
    // text forms of doubles cost more than the whole decoding.
    SpoolRecord head{};
    head.kind = 'E';
    head.sec = epoch.time.sec;
    head.nsec = static_cast<int32_t>(epoch.time.nsec);
    std::fwrite(&head, sizeof head, 1, spool_);
    for (const auto& [sat, values] : epoch.sats) {
      for (const auto& [type, v] : values) {
        SpoolRecord r{};
        r.kind = 'V';
        std::memcpy(r.sat, sat.data(), std::min(sat.size(), sizeof r.sat - 1));
        std::memcpy(r.type, type.data(), std::min(type.size(), sizeof r.type - 1));
        r.value = v.value;
        r.lli = v.lli;
        r.ssi = v.ssi;
        std::fwrite(&r, sizeof r, 1, spool_);
      }
    }
  }
  ++epochs_;
  open_.erase(open_.begin());
}

void RinexObsOutput::write(std::string& text, uint64_t lines) {
  buf_.assign(text.begin(), text.end());
  writer_.Submit(buf_, text.size(), lines);
  text.clear();
}

void RinexObsOutput::Finish() {
  while (!open_.empty()) spoolEpoch();
  if (gloChannels_) {
    for (const auto& [slot, seen] : gloSlots_) {
      if (const auto ch = gloChannels_->Of(slot)) header_.glo_channels[slot] = ch->k;
    }
  }
  std::map<char, std::vector<rinex::ObsType>> types;
  for (const auto& [sys, st] : header_.types) types[sys] = st.List();
  std::string text = rinex::ObsHeaderText(header_);
  write(text, 1);
  if (!spool_) {
    std::fprintf(stderr, "rtcmscope: no temporary file for the RINEX observations: none written\n");
    writer_.Finish();
    return;
  }
  std::rewind(spool_);
  rinex::ObsEpoch e;
  bool any = false;
  uint64_t lines = 0;
  auto flush = [&]() {
    if (any) {
      text += rinex::ObsEpochText(e, types);
      ++lines;
    }
    if (text.size() > (1 << 20)) {
      write(text, lines);
      lines = 0;
    }
  };
  SpoolRecord r{};
  while (std::fread(&r, sizeof r, 1, spool_) == 1) {
    if (r.kind == 'E') {
      flush();
      e = rinex::ObsEpoch{};
      e.time = util::Time{r.sec, r.nsec};
      any = true;
    } else {
      e.sats[r.sat][r.type] = {r.value, r.lli, r.ssi};
    }
  }
  flush();
  if (!text.empty()) write(text, lines);
  writer_.Finish();
}

}  // namespace observe
