#include "gnss/analyzer.h"

namespace gnss {

GnssRtcmAnalyzer::GnssRtcmAnalyzer(std::string id) : rtcmRaw(id), id_(std::move(id)) {
  line_.reserve(4096);
  rtcmRaw.OnErr = [this](int c, const std::string& err) { return onAssemblerErr(c, err); };
  rtcmRaw.OnRtcmBuf = [this](std::span<const uint8_t> frame) { onFrame(frame); };
}

std::unique_ptr<GnssRtcmAnalyzer> NewGnssRtcmAnalyzer(std::string id) {
  return std::make_unique<GnssRtcmAnalyzer>(std::move(id));
}

bool GnssRtcmAnalyzer::onErr(int, const std::string& err) {
  const int msgid = GetRtcmMsgId(rtcmRaw.RawStorage(), 24);
  logging::AppLogger().Errf("[%d]RTCM ERR:%s", msgid, err);
  return true;
}

void GnssRtcmAnalyzer::doPrint(uint16_t msgid, uint32_t tow, int level, Tail tail) {
  if (OnPrint && !OnPrint(msgid, tow, level, line_)) return;
  logging::AppLogger().InfoText(line_, std::move(tail));
}

void GnssRtcmAnalyzer::printRaw(uint16_t a, std::span<const uint8_t> frame) {
  line_.clear();
  line_ += '[';
  line_ += id_;
  line_ += "]raw:";
  AppendHexStr(line_, frame, 0, "");
  doPrint(a, tow_, kPrintRaw);
}

void GnssRtcmAnalyzer::reportUnsupported(uint16_t a, std::span<const uint8_t> frame) {
  const int sync = rtcmRaw.GetMsmSyncFlag();
  line_.clear();
  util::AppendF(line_, "[%s]不支持的msmtype:%d, sync:%d, raw:", id_, a, sync);
  AppendHexStr(line_, frame, 0, "");
  doPrint(a, tow_, kPrintUnsupported);
}

}  // namespace gnss
