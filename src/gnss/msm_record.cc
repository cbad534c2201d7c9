#include "gnss/msm_record.h"

#include <array>

#include "gnss/msm_fields.h"

namespace gnss {

NaviSys NaviSysOfMsm(rtcm::MsmSystem sys) {
  switch (sys) {
    case rtcm::MsmSystem::kGps:
      return NaviSysGPS;
    case rtcm::MsmSystem::kGlonass:
      return NaviSysGLONASS;
    case rtcm::MsmSystem::kGalileo:
      return NaviSysGalileo;
    case rtcm::MsmSystem::kSbas:
      return NaviSysSBAS;
    case rtcm::MsmSystem::kQzss:
      return NaviSysQZSS;
    case rtcm::MsmSystem::kBeiDou:
      return NaviSysBeiDou;
    case rtcm::MsmSystem::kNavic:
      return NaviSysNavIC;
    case rtcm::MsmSystem::kNone:
      break;
  }
  return NaviSysNone;
}

void WriteRecordToObs(const rtcm::MsmObservations& m, RtcmRawMsmObs& obs) {
  using rtcm::MsmDf;
  const rtcm::MsmHeader& h = m.header;
  RtcmRawObsHeader& oh = obs.Header;
  oh.NaviSys = NaviSysOfMsm(h.System());
  oh.MsgID = h.msg;
  oh.SatID = h.station;
  oh.TOW = h.GpsTow();
  oh.IODS = h.iods;
  oh.ClkSteering = h.clock_steering;
  oh.ExternalClk = h.external_clock;
  oh.SmoothingType = h.smoothing;
  oh.SmoothingInterval = h.smoothing_interval;
  const bool whole = m.Has(MsmDf::kRoughMs);
  const bool extended = m.Has(MsmDf::kFinePrExt);
  obs.NotCarried = static_cast<uint8_t>(
      (m.Has(MsmDf::kFinePr) || extended ? 0 : RtcmRawMsmObs::kNoPseudorange) |
      (m.Has(MsmDf::kFinePhase) || m.Has(MsmDf::kFinePhExt) ? 0 : RtcmRawMsmObs::kNoPhase) |
      (m.Lock(rtcm::MsmCell{}) ? 0 : RtcmRawMsmObs::kNoLock) |
      (m.Has(MsmDf::kCnr) || m.Has(MsmDf::kCnrExt) ? 0 : RtcmRawMsmObs::kNoCnr));
  // Without DF397 the whole milliseconds are unknown: the mod part alone, as
  // an invalid DF397 gives.
  std::array<RtcmRawObsSat*, rtcm::MsmObservations::kMaxSats> entry{};
  for (size_t i = 0; i < h.nsat; ++i) {
    const rtcm::MsmSat& s = m.sats[i];
    RtcmRawObsSat& sat = obs.CheckGetSatObs(s.id);
    entry[i] = &sat;
    sat.Satid = s.id;
    sat.RoughRR = RoughRangeM(whole ? s.rough_ms : kRoughRIntInvalid, s.rough_mod);
    if (const std::optional<int> k = m.GloChannel(s)) sat.GloFreqNum = static_cast<int8_t>(*k);
  }
  if (int{h.nsat} * h.nsig > static_cast<int>(rtcm::MsmObservations::kMaxCells)) return;
  const bool noPr = obs.NotCarried & RtcmRawMsmObs::kNoPseudorange;
  const bool noPhase = obs.NotCarried & RtcmRawMsmObs::kNoPhase;
  const bool cnrExt = m.Has(MsmDf::kCnrExt);
  for (size_t i = 0; i < h.ncell; ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    RtcmRawObsSat& sat = *entry[c.sat_index];
    const int slot = c.signal - 1;
    const std::optional<double> pr = m.FinePseudorange(c);
    const std::optional<double> ph = m.FinePhaseRange(c);
    sat.PsRngV[slot] = pr.value_or(0);
    sat.PhRngV[slot] = ph.value_or(0);
    // Marks only where the field is carried: a field not carried is blank
    // by NotCarried.
    sat.MarkInvalid(slot, !pr && !noPr, !ph && !noPhase);
    sat.LkTV[slot] = c.lock;
    sat.HalfAmb[slot] = c.half;
    sat.Cnr[slot] = cnrExt ? static_cast<float>(c.cnr * 0.0625) : static_cast<float>(c.cnr);
  }
}

}  // namespace gnss
