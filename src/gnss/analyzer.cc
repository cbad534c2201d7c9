#include "gnss/analyzer.h"

#include "gnss/crc24q.h"

namespace gnss {

GnssRtcmAnalyzer::GnssRtcmAnalyzer(std::string id) : rtcmRaw(id), id_(std::move(id)) {
  line_.reserve(4096);
  rtcmRaw.OnErr = [this](int code, const std::string& err) { return onErr(code, err); };
  rtcmRaw.OnRtcmBuf = [this](std::span<const uint8_t> frame) { onFrame(frame); };
  rtcmRaw.OnCutOff = [this](uint64_t offset, uint16_t size) { onCutOff(offset, size); };
}

std::unique_ptr<GnssRtcmAnalyzer> NewGnssRtcmAnalyzer(std::string id) {
  return std::make_unique<GnssRtcmAnalyzer>(std::move(id));
}

bool GnssRtcmAnalyzer::onErr(int code, const std::string& err) {
  const int msgid = GetRtcmMsgId(rtcmRaw.RawStorage(), 24);
  logging::AppLogger().Errf("[%d]RTCM ERR:%s", msgid, err);
  if (OnEvent && code == -2) {
    const std::span<const uint8_t> f = rtcmRaw.GetRawBuf();
    const size_t body = f.size() - 3;
    AnalysisEvent e;
    e.kind = EventKind::kCrcError;
    e.offset = rtcmRaw.FrameOffset();
    e.length = f.size();
    e.crcComputed = CRC24QBuf(f.first(body));
    e.crcReceived = (uint32_t{f[body]} << 16) | (uint32_t{f[body + 1]} << 8) | f[body + 2];
    skippedUpTo(e.offset);
    emit(e);
  }
  return true;
}

void GnssRtcmAnalyzer::skippedUpTo(uint64_t offset) {
  if (offset <= covered_) return;
  AnalysisEvent e;
  e.kind = EventKind::kSkipped;
  e.offset = covered_;
  e.length = offset - covered_;
  covered_ = offset;
  emit(e);
}

void GnssRtcmAnalyzer::onCutOff(uint64_t offset, uint16_t size) {
  if (tail_ != kNoTail) return;  // the first one holds the later ones
  tail_ = offset;
  const std::span<const uint8_t> s = rtcmRaw.RawStorage();
  tail_declared_ = size >= 3 ? (((uint64_t{s[1]} << 8) | s[2]) & 0x3FF) + 6 : 0;
}

void GnssRtcmAnalyzer::EndOfInput() {
  rtcmRaw.EndOfInput();
  if (!OnEvent) return;
  const uint64_t end = rtcmRaw.BytesIn();
  if (tail_ != kNoTail && tail_ >= covered_) {
    const uint64_t tail = tail_;
    skippedUpTo(tail);
    AnalysisEvent e;
    e.kind = EventKind::kTruncated;
    e.offset = tail;
    e.length = end - tail;
    e.declaredLength = tail_declared_;
    covered_ = end;
    OnEvent(e);
  }
  skippedUpTo(end);
  tail_ = kNoTail;
}

void GnssRtcmAnalyzer::doPrint(uint16_t msgid, uint32_t tow, int level) {
  if (OnPrint && !OnPrint(msgid, tow, level, line_)) return;
  logging::AppLogger().Infof(std::string_view(line_));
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
