// Station, descriptor and MSM reports of the analyzer, and the dispatch that
// decodes every frame once for the report and the observers.
#include <type_traits>

#include "gis/geodetic.h"
#include "gnss/analyzer.h"
#include "gnss/consts.h"
#include "gnss/rtcm_time.h"
#include "util/fixed_text.h"

namespace gnss {

namespace {
constexpr double kDelayLimitSec = 240;
}  // namespace

util::Time GnssRtcmAnalyzer::refTime() const {
  return StartT.IsZero() ? util::Time::Now() : StartT;
}

util::Time GnssRtcmAnalyzer::placedTow(uint32_t tow) {
  // The messages of an epoch share their time of week; the calendar work is
  // done once per epoch when the reference is fixed.
  if (StartT.IsZero()) return TOW2Time(util::Time::Now(), tow);
  if (!placed_.valid || placed_.tow != tow || placed_.ref != StartT) {
    placed_ = {true, tow, StartT, TOW2Time(StartT, tow)};
  }
  return placed_.t;
}

void GnssRtcmAnalyzer::freshLatestMsm() {
  // A new empty record, reusing the old one's storage: nobody else holds it.
  if (!LatestMsm) {
    LatestMsm = std::make_unique<RtcmRawMsmObs>();
    return;
  }
  LatestMsm->Header = RtcmRawObsHeader{};
  LatestMsm->ClearSats();
}

void GnssRtcmAnalyzer::reportStation(uint16_t a, const GnssStation& rec,
                                     std::span<const uint8_t> frame) {
  const gis::GeoPos pos = gis::Ecef2Pos(rec.X, rec.Y, rec.Z);
  const std::string t = util::DateTimeString2(TOW2Time(refTime(), tow_));
  doPrint(a, tow_, kPrintMain,
          "[%s]msgid:%d, t:%s, itrf:%d, vrs-satid:%d, NaviIndicatorText:%s, x, y, z:%.6f, %.6f, "
          "%.6f, lng:%.6f, lat:%.6f, height:%.6f",
          id_, a, t, rec.ItrfYear, rec.StaID, rec.NaviIndicatorText(), rec.X, rec.Y, rec.Z,
          gis::R2D(pos.lon), gis::R2D(pos.lat), pos.h);
  printRaw(a, frame);
}

void GnssRtcmAnalyzer::reportDescriptor(uint16_t a, const Gnss1033Rec& rec,
                                        std::span<const uint8_t> frame) {
  const std::string t = util::DateTimeString2(TOW2Time(refTime(), tow_));
  doPrint(a, tow_, kPrintMain, "[%s]msgid:%d, t:%s, %s", id_, a, t, rec.String());
  printRaw(a, frame);
}

template <class Msm>
void GnssRtcmAnalyzer::handleMsm(Msm& msm, uint16_t a, std::span<const uint8_t> frame, bool report,
                                 FrameInfo& info) {
  msm = Msm{};
  RtcmRawMsmObs& obs = *LatestMsm;
  if (!report && !DecodeForEvents) {
    // Nobody needs the cells: the header gives the time that later lines use.
    (void)msm.Header.Decode(frame.size() > 3 ? frame.subspan(3) : frame.subspan(0, 0));
    tow_ = msm.Header.GetTOW();
    obs.Header.CopyInfoFrom(msm.Header);
    LatestMsmT = placedTow(tow_);
    if (msm.Header.MsgID == a) info.msmHeader = &msm.Header;  // its fixed part was read
    return;
  }
  // A partial record is reported as far as it was filled.
  info.decodeFailed = !msm.DecodeMsm(frame).empty() || msm.Header.MsgID != a;
  const uint32_t sigMask = msm.Header.SigMask;
  tow_ = msm.Header.GetTOW();
  obs.Header.CopyInfoFrom(msm.Header);
  msm.WriteToObs(obs);
  if (msm.Header.MsgID == a) info.msmHeader = &msm.Header;
  if constexpr (std::is_same_v<Msm, RtcmRawMsm4>) {
    info.msm4 = &msm;
  } else {
    info.msm7 = &msm;
  }
  info.obs = &obs;
  if (!report) {
    LatestMsmT = placedTow(tow_);
    return;
  }
  const util::Time now = util::Time::Now();
  LatestMsmT = obs.GetMsgTime(StartT.IsZero() ? now : StartT);
  const double between = util::SecondBetween(LatestMsmT, now);
  if (StartT.IsZero() && between > kDelayLimitSec && DelayCheckFlag == 1) {
    doPrint(a, tow_, kPrintDetail, "解码异常[时间异常]时间相差%.2f秒, msgid:%d, buf:%s", between,
            obs.Header.MsgID, BufToHexStr(frame, 0, " "));
  }
  // "[%s]msgid:%d, t:%s, between:%.2f", "[%s]header:\n%s" and "[%s]sig: %s\r\n",
  // written piece by piece: through the printf-like formatter these three
  // short lines cost a tenth of the whole report.
  startLine();
  line_ += "]msgid:";
  util::AppendUint(line_, obs.Header.MsgID);
  line_ += ", t:";
  util::AppendDateTimeString2(line_, LatestMsmT);
  line_ += ", between:";
  util::AppendFixed(line_, between, 2);
  doPrint(a, tow_, kPrintMain);
  startLine();
  line_ += "]header:\n";
  obs.Header.AppendDetails(line_);
  doPrint(a, tow_, kPrintDetail);
  startLine();
  line_ += "]sig: ";
  AppendRtcmInfoFromMask(line_, obs.Header.NaviSys, sigMask);
  line_ += "\r\n";
  doPrint(a, tow_, kPrintDetail);
  // The largest line of the report: its satellites' lines are made by the
  // logger, on whichever thread has time (see SafeLogger::LogText).
  startLine();
  line_ += "]details:\n";
  MsmSatLines::Ptr lines = MsmSatLines::New();
  lines->Assign(obs);
  doPrint(a, tow_, kPrintDetail, std::move(lines));
  printRaw(a, frame);
}

void GnssRtcmAnalyzer::readMsmHeader(uint16_t a, std::span<const uint8_t> frame, FrameInfo& info) {
  // MSM1..MSM7 share the header: observers get it for the messages the report
  // does not decode too.
  if (MsgID2NaviSys(a) == NaviSysNone || !OnEvent) return;
  header_ = RtcmRawMsmHeader{};
  (void)header_.Decode(frame.size() > 3 ? frame.subspan(3) : frame.subspan(0, 0));
  if (header_.MsgID == a) info.msmHeader = &header_;
}

void GnssRtcmAnalyzer::decodeRecord(std::span<const uint8_t> frame, FrameInfo& info) {
  const std::span<const uint8_t> payload =
      frame.size() >= 6 ? frame.subspan(3, frame.size() - 6) : frame.subspan(0, 0);
  rtcm::Decode(payload, decoded_);
  info.decoded = &decoded_;
  info.decodeFailed = decoded_.failure.has_value();
}

bool GnssRtcmAnalyzer::reportDecoded(uint16_t a, std::span<const uint8_t> frame) {
  decodedLines_.clear();
  if (!DecodedReport(decoded_, a, refTime(), tow_, decodedLines_)) return false;
  for (const DecodedLine& l : decodedLines_) {
    startLine();
    line_ += ']';
    line_ += l.text;
    doPrint(a, tow_, l.level);
  }
  printRaw(a, frame);
  return true;
}

void GnssRtcmAnalyzer::onFrame(std::span<const uint8_t> frame) {
  const uint16_t a = static_cast<uint16_t>(GetRtcmMsgId(frame, 24));
  const uint64_t offset = rtcmRaw.FrameOffset();
  if (OnEvent) skippedUpTo(offset);
  FrameInfo info;
  info.frame = frame;
  info.msgid = a;
  info.reported = !WantReport || WantReport(a);
  const bool report = info.reported;
  // Station messages are decoded whatever the filter: their decoder fault lines
  // are errors, which always come.
  if (a == 1005 || a == 1006) {
    station_ = GnssStation{};
    info.decodeFailed = (a == 1006 ? DecodeRtcm1006(station_, frame, 24)
                                   : DecodeRtcm1005V1(station_, frame, 24)) < 0;
    if (report) reportStation(a, station_, frame);
    info.station = &station_;
  } else if (a == 1033) {
    descriptor_ = Gnss1033Rec{};
    info.decodeFailed = DecodeRtcm1033(descriptor_, frame, 24) < 0;
    if (report) reportDescriptor(a, descriptor_, frame);
    info.descriptor = &descriptor_;
  } else {
    freshLatestMsm();
    if (RtcmIsMsm4(a)) {
      handleMsm(msm4_, a, frame, report, info);
    } else if (RtcmIsMsm7(a)) {
      handleMsm(msm7_, a, frame, report, info);
    } else {
      if (OnEvent && (a == 1007 || a == 1008)) {
        descriptor_ = Gnss1033Rec{};
        const int r = a == 1007 ? DecodeRtcm1007(descriptor_, frame, 24)
                                : DecodeRtcm1008(descriptor_, frame, 24);
        info.descriptor = &descriptor_;
        info.decodeFailed = r < 0;
      }
      const bool decodedLines = report && DecodedReport;
      const bool forEvents = OnEvent && (DecodeForEvents || DecodeRecordsForEvents);
      if ((forEvents || decodedLines) && rtcm::Decodes(a)) {
        decodeRecord(frame, info);
      }
      readMsmHeader(a, frame, info);
      if (report && !(decodedLines && info.decoded && reportDecoded(a, frame))) {
        reportUnsupported(a, frame);
      }
    }
  }
  covered_ = offset + frame.size();
  if (!OnEvent) return;
  info.tow = tow_;
  AnalysisEvent e;
  e.kind = EventKind::kFrame;
  e.offset = offset;
  e.length = frame.size();
  e.frame = &info;
  emit(e);
}

}  // namespace gnss
