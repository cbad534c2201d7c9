// The one walk over satellite, signal and cell masks by which the MSM decoders
// place their per-satellite and per-cell values into the observation record.
#pragma once

#include "gnss/msm_header.h"
#include "gnss/obs.h"

namespace gnss {

// Walks the cells of `h` satellite by satellite, signals in ascending ID, as the
// cell mask and the per-cell data are ordered. For every satellite of the mask
// (even one without cells) it makes the entry, sets Satid and
// RoughRR = msm.GetRoughR(isat) and calls msm.WriteSatInfo(isat, sat); for every
// set cell it calls msm.WriteCell(icell, sat, slot). Cell bits above bit 63
// count as clear, so nothing past the 64-entry cell arrays is ever touched.
template <class Msm>
void WalkCells(const RtcmRawMsmHeader& h, const Msm& msm, RtcmRawMsmObs& obs) {
  const MsmIdList sats = h.ExtractSats();
  const MsmIdList sigs = h.ExtractSigs();
  const int sigsN = sigs.n;
  const int c = int{sats.n} * sigsN;
  int isat = 0;
  int isig = 0;
  int icell = 0;
  RtcmRawObsSat* sat = nullptr;
  for (int k = 0; k < c; ++k) {
    if (k % sigsN == 0) {
      const uint8_t id = sats[isat];
      sat = &obs.CheckGetSatObs(id);
      sat->Satid = id;
      sat->RoughRR = msm.GetRoughR(isat);
      msm.WriteSatInfo(isat, *sat);
      ++isat;
      isig = 0;
    }
    const int bit = c - 1 - k;
    if (bit < 64 && ((h.CellMask >> bit) & 1u) && icell < kMaxMsmCells) {
      msm.WriteCell(icell, *sat, sigs[isig] - 1);
      ++icell;
    }
    ++isig;
  }
}

}  // namespace gnss
