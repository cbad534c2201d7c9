// Station, descriptor and MSM reports of the analyzer.
#include "gis/geodetic.h"
#include "gnss/analyzer.h"
#include "gnss/consts.h"
#include "gnss/msm4.h"
#include "gnss/msm7.h"
#include "gnss/rtcm_time.h"
#include "gnss/station.h"

namespace gnss {

namespace {
constexpr double kDelayLimitSec = 240;
}  // namespace

util::Time GnssRtcmAnalyzer::refTime() const { return StartT.IsZero() ? util::Time::Now() : StartT; }

void GnssRtcmAnalyzer::reportStation(uint16_t a, std::span<const uint8_t> frame) {
  GnssStation rec;
  DecodeRtcm1005V1(rec, frame, 24);
  const gis::GeoPos pos = gis::Ecef2Pos(rec.X, rec.Y, rec.Z);
  const std::string t = util::DateTimeString2(TOW2Time(refTime(), tow_));
  doPrint(a, tow_, kPrintMain,
          "[%s]msgid:%d, t:%s, itrf:%d, vrs-satid:%d, NaviIndicatorText:%s, x, y, z:%.6f, %.6f, "
          "%.6f, lng:%.6f, lat:%.6f, height:%.6f",
          id_, a, t, rec.ItrfYear, rec.StaID, rec.NaviIndicatorText(), rec.X, rec.Y, rec.Z,
          gis::R2D(pos.lon), gis::R2D(pos.lat), pos.h);
  printRaw(a, frame);
}

void GnssRtcmAnalyzer::reportDescriptor(uint16_t a, std::span<const uint8_t> frame) {
  Gnss1033Rec rec;
  DecodeRtcm1033(rec, frame, 24);
  const std::string t = util::DateTimeString2(TOW2Time(refTime(), tow_));
  doPrint(a, tow_, kPrintMain, "[%s]msgid:%d, t:%s, %s", id_, a, t, rec.String());
  printRaw(a, frame);
}

template <class Msm>
void GnssRtcmAnalyzer::reportMsm(uint16_t a, std::span<const uint8_t> frame) {
  Msm msm{};
  (void)msm.DecodeMsm(frame);  // a partial record is reported as far as it was filled
  const uint32_t sigMask = msm.Header.SigMask;
  tow_ = msm.Header.GetTOW();
  RtcmRawMsmObs& obs = *LatestMsm;
  obs.Header.CopyInfoFrom(msm.Header);
  msm.WriteToObs(obs);
  const util::Time now = util::Time::Now();
  LatestMsmT = obs.GetMsgTime(StartT.IsZero() ? now : StartT);
  const double between = util::SecondBetween(LatestMsmT, now);
  if (StartT.IsZero() && between > kDelayLimitSec && DelayCheckFlag == 1) {
    doPrint(a, tow_, kPrintDetail, "解码异常[时间异常]时间相差%.2f秒, msgid:%d, buf:%s", between,
            obs.Header.MsgID, BufToHexStr(frame, 0, " "));
  }
  doPrint(a, tow_, kPrintMain, "[%s]msgid:%d, t:%s, between:%.2f", id_, obs.Header.MsgID,
          util::DateTimeString2(LatestMsmT), between);
  doPrint(a, tow_, kPrintDetail, "[%s]header:\n%s", id_, obs.Header.Details());
  doPrint(a, tow_, kPrintDetail, "[%s]sig: %s\r\n", id_,
          PrintRtcmInfoFromMask(obs.Header.NaviSys, sigMask));
  // The largest line of the report: built in place rather than copied in.
  line_.clear();
  line_ += '[';
  line_ += id_;
  line_ += "]details:\n";
  obs.AppendWithRaw(line_);
  doPrint(a, tow_, kPrintDetail);
  printRaw(a, frame);
}

void GnssRtcmAnalyzer::onFrame(std::span<const uint8_t> frame) {
  const uint16_t a = static_cast<uint16_t>(GetRtcmMsgId(frame, 24));
  if (a == 1005 || a == 1006) {
    reportStation(a, frame);
    return;
  }
  if (a == 1033) {
    reportDescriptor(a, frame);
    return;
  }
  LatestMsm = std::make_unique<RtcmRawMsmObs>();
  if (RtcmIsMsm4(a)) {
    reportMsm<RtcmRawMsm4>(a, frame);
  } else if (RtcmIsMsm7(a)) {
    reportMsm<RtcmRawMsm7>(a, frame);
  } else {
    reportUnsupported(a, frame);
  }
}

}  // namespace gnss
