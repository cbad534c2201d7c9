// The analyzer's events for its observers: where good frames, CRC failures,
// skipped runs and the incomplete tail lie in the input.
#include "gnss/analyzer.h"
#include "gnss/crc24q.h"

namespace gnss {

bool GnssRtcmAnalyzer::onAssemblerErr(int code, const std::string& err) {
  crcEvent(code);
  return onErr(code, err);
}

void GnssRtcmAnalyzer::crcEvent(int code) {
  if (!OnEvent || code != Rtcm3RawBuf::kCrcMismatch) return;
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

void GnssRtcmAnalyzer::skippedUpTo(uint64_t offset) {
  if (offset <= covered_) return;
  AnalysisEvent e;
  e.kind = EventKind::kSkipped;
  e.offset = covered_;
  e.length = offset - covered_;
  covered_ = offset;
  emit(e);
}

uint64_t GnssRtcmAnalyzer::declaredLength(uint16_t size) const {
  const std::span<const uint8_t> s = rtcmRaw.RawStorage();
  return size >= 3 ? (((uint64_t{s[1]} << 8) | s[2]) & 0x3FF) + 6 : 0;
}

void GnssRtcmAnalyzer::onCutOff(uint64_t offset, uint16_t size) {
  if (tail_ != kNoTail) return;  // the first one holds the later ones
  tail_ = offset;
  tail_declared_ = declaredLength(size);
}

void GnssRtcmAnalyzer::StopInput() {
  if (!OnEvent) return;
  const uint64_t end = rtcmRaw.BytesIn();
  if (rtcmRaw.InFrame() && rtcmRaw.FrameOffset() >= covered_) {
    const uint64_t tail = rtcmRaw.FrameOffset();
    skippedUpTo(tail);
    AnalysisEvent e;
    e.kind = EventKind::kTruncated;
    e.offset = tail;
    e.length = end - tail;
    e.declaredLength = declaredLength(rtcmRaw.size());
    covered_ = end;
    OnEvent(e);
  }
  skippedUpTo(end);
}

void GnssRtcmAnalyzer::EndOfInput() {
  rtcmRaw.OnCutOff = [this](uint64_t offset, uint16_t size) { onCutOff(offset, size); };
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

}  // namespace gnss
