// Station, descriptor and MSM reports of the analyzer, and the dispatch that
// decodes every frame once for the report and the observers.
#include <type_traits>

#include "gis/geodetic.h"
#include "gnss/analyzer.h"
#include "gnss/consts.h"
#include "gnss/msm_record.h"
#include "gnss/rtcm_time.h"
#include "util/fixed_text.h"

namespace gnss {

namespace {
constexpr double kDelayLimitSec = 240;

std::span<const uint8_t> PayloadOf(std::span<const uint8_t> frame) {
  return frame.size() >= 6 ? frame.subspan(3, frame.size() - 6) : frame.subspan(0, 0);
}

// The report decoder's failure of an MSM4/MSM7, told from the rtcm record: a
// header cut before its masks end, masks beyond 64 cells, a body cut short. A
// cell mask cut short is none, nor are bytes over behind the fields.
bool MsmRecordFailed(const rtcm::Decoded& d) {
  const auto* m = std::get_if<rtcm::MsmObservations>(&d.record);
  if (!d.failure || m == nullptr) return d.failure.has_value();
  const rtcm::DecodeFailure& f = *d.failure;
  if (f.reason == rtcm::DecodeFailure::Reason::kLong) return false;
  if (f.reason == rtcm::DecodeFailure::Reason::kCells) return true;
  const size_t grid = size_t{m->header.nsat} * m->header.nsig;
  return f.stoppedAtBit < rtcm::MsmHeader::kBits || f.stoppedAtBit >= rtcm::MsmHeader::kBits + grid;
}
}  // namespace

util::Time GnssRtcmAnalyzer::refTime() const {
  return StartT.IsZero() ? util::Time::Now() : StartT;
}

void GnssRtcmAnalyzer::takeMsmTime(const RtcmRawMsmHeader& h, RtcmRawObsHeader& obs,
                                   FrameInfo& info) {
  obs.CopyInfoFrom(h);
  if (!h.TimeInRange()) {
    // No time: later lines keep the one before, the report shows it as sent.
    obs.TOW = h.EpochTime;
    info.timeOutOfRange = true;
    return;
  }
  tow_ = h.GetTOW();
  towTime_ = placeMsm(h);
  towPlaced_ = true;
}

void GnssRtcmAnalyzer::freshLatestMsm() {
  // A new empty record, reusing the old one's storage: nobody else holds it.
  if (!LatestMsm) {
    LatestMsm = std::make_unique<RtcmRawMsmObs>();
    return;
  }
  LatestMsm->Header = RtcmRawObsHeader{};
  LatestMsm->NotCarried = 0;
  LatestMsm->ClearSats();
}

void GnssRtcmAnalyzer::reportStation(uint16_t a, const GnssStation& rec,
                                     std::span<const uint8_t> frame) {
  const gis::GeoPos pos = gis::Ecef2Pos(rec.X, rec.Y, rec.Z);
  const std::string t = util::DateTimeString2(towTime());
  doPrint(a, tow_, kPrintMain,
          "[%s]msgid:%d, t:%s, itrf:%d, vrs-satid:%d, NaviIndicatorText:%s, x, y, z:%.6f, %.6f, "
          "%.6f, lng:%.6f, lat:%.6f, height:%.6f",
          id_, a, t, rec.ItrfYear, rec.StaID, rec.NaviIndicatorText(), rec.X, rec.Y, rec.Z,
          gis::R2D(pos.lon), gis::R2D(pos.lat), pos.h);
  printRaw(a, frame);
}

void GnssRtcmAnalyzer::reportDescriptor(uint16_t a, const Gnss1033Rec& rec,
                                        std::span<const uint8_t> frame) {
  const std::string t = util::DateTimeString2(towTime());
  doPrint(a, tow_, kPrintMain, "[%s]msgid:%d, t:%s, %s", id_, a, t, rec.String());
  printRaw(a, frame);
}

void GnssRtcmAnalyzer::handleMsm(uint16_t a, std::span<const uint8_t> frame, bool report,
                                 FrameInfo& info) {
  // The header as the report has always read it: its time is the one later
  // lines use, and observers get it whatever the record says.
  header_ = RtcmRawMsmHeader{};
  (void)header_.Decode(frame.size() > 3 ? frame.subspan(3) : frame.subspan(0, 0));
  RtcmRawMsmObs& obs = *LatestMsm;
  if (header_.MsgID == a) info.msmHeader = &header_;  // its fixed part was read
  takeMsmTime(header_, obs.Header, info);
  LatestMsmT = towTime();
  if (!report) {
    if (info.decoded) info.decodeFailed = MsmRecordFailed(*info.decoded);
    return;
  }
  // decoded_ holds the record (onFrame decodes every reported MSM4/MSM7). A
  // partial record is reported as far as it was filled.
  info.decodeFailed = MsmRecordFailed(decoded_);
  if (const auto* m = std::get_if<rtcm::MsmObservations>(&decoded_.record))
    WriteRecordToObs(*m, obs);
  obs.Header.CopyInfoFrom(header_);
  if (info.timeOutOfRange) obs.Header.TOW = header_.EpochTime;  // shown as sent
  applyGloChannels(obs);
  info.obs = &obs;
  reportMsm(a, frame, obs, header_.SigMask);
}

void GnssRtcmAnalyzer::reportMsm(uint16_t a, std::span<const uint8_t> frame,
                                 const RtcmRawMsmObs& obs, uint32_t sigMask) {
  const util::Time now = util::Time::Now();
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

void GnssRtcmAnalyzer::reportRecordMsm(uint16_t a, std::span<const uint8_t> frame, bool decoded,
                                       bool timeInRange) {
  if (!decoded) rtcm::Decode(PayloadOf(frame), decoded_);
  const auto* m = std::get_if<rtcm::MsmObservations>(&decoded_.record);
  const std::optional<rtcm::DecodeFailure>& fail = decoded_.failure;
  const size_t headerBits =
      m == nullptr ? 0 : rtcm::MsmHeader::kBits + size_t{m->header.nsat} * m->header.nsig;
  if (m == nullptr || (fail && fail->reason == rtcm::DecodeFailure::Reason::kShort &&
                       fail->stoppedAtBit < headerBits)) {
    reportUnsupported(a, frame);  // no header to report
    return;
  }
  RtcmRawMsmObs& obs = *LatestMsm;
  WriteRecordToObs(*m, obs);
  applyGloChannels(obs);
  if (timeInRange) {
    // readMsmHeader placed it: the time of the lines that follow too.
    tow_ = obs.Header.TOW;
    towTime_ = PlaceNear(tow_);
    towPlaced_ = true;
  } else {
    obs.Header.TOW = m->header.epoch_time;  // shown as sent
  }
  LatestMsmT = towTime();
  reportMsm(a, frame, obs, m->header.sig_mask);
}

bool GnssRtcmAnalyzer::readMsmHeader(uint16_t a, std::span<const uint8_t> frame, FrameInfo& info) {
  // MSM1..MSM7 share the header: observers get it for the messages the report
  // does not decode too.
  // Their times are placed whoever looks, so that the report's times follow
  // every MSM of the data.
  if (MsgID2NaviSys(a) == NaviSysNone) return false;
  header_ = RtcmRawMsmHeader{};
  (void)header_.Decode(frame.size() > 3 ? frame.subspan(3) : frame.subspan(0, 0));
  if (header_.MsgID != a) return false;
  info.msmHeader = &header_;
  if (!header_.TimeInRange()) {
    info.timeOutOfRange = true;
    return false;
  }
  info.time = msmInstant(header_);
  return true;
}

void GnssRtcmAnalyzer::decodeRecord(std::span<const uint8_t> frame, FrameInfo& info) {
  rtcm::Decode(PayloadOf(frame), decoded_);
  info.decoded = &decoded_;
  info.decodeFailed = decoded_.failure.has_value();
}

bool GnssRtcmAnalyzer::noteGloChannels(uint16_t a, std::span<const uint8_t> frame, bool decoded) {
  if (a != 1020 && a != 1085 && a != 1087) return decoded;
  if (!decoded) rtcm::Decode(PayloadOf(frame), decoded_);
  gloChannels_.Note(decoded_);
  return true;
}

void GnssRtcmAnalyzer::applyGloChannels(RtcmRawMsmObs& obs) const {
  if (obs.Header.NaviSys != NaviSysGLONASS) return;
  for (auto& s : obs.SatObs) {
    if (!s || s->Satid == 0 || s->GloFreqNum) continue;
    if (const std::optional<rtcm::GloChannels::Channel> c = gloChannels_.Of(s->Satid))
      s->GloFreqNum = static_cast<int8_t>(c->k);
  }
}

bool GnssRtcmAnalyzer::reportDecoded(uint16_t a, std::span<const uint8_t> frame) {
  decodedLines_.clear();
  if (!DecodedReport(decoded_, a, towTime(), tow_, decodedLines_)) return false;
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
  bool ownTime = false;  // an MSM header of this frame placed info.time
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
    const bool msm47 = RtcmIsMsm4(a) || RtcmIsMsm7(a);
    // The summary asks for the records other than MSM, whose headers it reads.
    const bool isMsm = rtcm::MsmSystemOf(a) != rtcm::MsmSystem::kNone;
    const bool forEvents =
        OnEvent && rtcm::Decodes(a) && (DecodeForEvents || (DecodeRecordsForEvents && !isMsm));
    if (forEvents) {
      decodeRecord(frame, info);
    } else if (msm47 && report) {
      rtcm::Decode(PayloadOf(frame), decoded_);
    }
    const bool haveRecord = noteGloChannels(a, frame, forEvents || (msm47 && report));
    if (msm47) {
      handleMsm(a, frame, report, info);
    } else {
      if (OnEvent && (a == 1007 || a == 1008)) {
        descriptor_ = Gnss1033Rec{};
        const int r = a == 1007 ? DecodeRtcm1007(descriptor_, frame, 24)
                                : DecodeRtcm1008(descriptor_, frame, 24);
        info.descriptor = &descriptor_;
        info.decodeFailed = r < 0;
      }
      const bool decodedLines = report && DecodedReport;
      if (decodedLines && !info.decoded && rtcm::Decodes(a)) decodeRecord(frame, info);
      ownTime = readMsmHeader(a, frame, info);
      if (report && DecodeAllMsm && rtcm::MsmSystemOf(a) != rtcm::MsmSystem::kNone) {
        reportRecordMsm(a, frame, haveRecord || info.decoded, !info.timeOutOfRange);
      } else if (report && !(decodedLines && info.decoded && reportDecoded(a, frame))) {
        reportUnsupported(a, frame);
      }
    }
  }
  covered_ = offset + frame.size();
  if (!OnEvent) return;
  info.tow = tow_;
  info.gloChannels = &gloChannels_;
  if (!ownTime) info.time = eventTime(info);
  AnalysisEvent e;
  e.kind = EventKind::kFrame;
  e.offset = offset;
  e.length = frame.size();
  e.frame = &info;
  emit(e);
}

}  // namespace gnss
