// The frame assembler and the analyzer with every report (-decode-all or not),
// fed arbitrary bytes in arbitrary block splits, with the summary and the JSON
// lines watching. Checks beyond "no fault": the report, the events and the
// summary do not depend on how the stream was split, every frame with a good
// CRC (found by the tests' independent scanner) gives exactly one line with
// "raw:", and the events put frames, CRC failures, skipped bytes and the tail
// where the scanner does.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gnss/analyzer.h"
#include "gnss/crc24q.h"
#include "observe/json_lines.h"
#include "observe/stream_summary.h"
#include "report/decoded_lines.h"
#include "support/rtcm_scan.h"
#include "util/platform.h"
#include "util/time.h"

namespace {

struct Event {
  gnss::EventKind kind;
  uint64_t offset, length;
  bool operator==(const Event&) const = default;
};

struct Observed {
  std::vector<Event> events;
  std::vector<std::string> summary;
};

std::vector<std::string> Run(const std::vector<uint8_t>& data, const std::vector<size_t>& cuts,
                             bool decodeAll, Observed& seen) {
  fuzzsupport::NullLogger& log = fuzzsupport::InstallNullLogger();
  log.lines.clear();
  log.keep = true;
  static const int nullFd = util::OpenNullDevice();
  {
    auto ana = gnss::NewGnssRtcmAnalyzer("");
    // A fixed reference: the report must not depend on the clock.
    ana->StartT = util::Time::FromCivil(2022, 1, 1);
    observe::StreamSummary summary;
    observe::JsonLineWriter json(nullFd, "null device", ana->StartT, {});
    ana->DecodeForEvents = true;
    if (decodeAll) {  // -decode-all
      ana->DecodeAllMsm = true;
      ana->DecodedReport = report::DecodedLines;
    }
    ana->OnEvent = [&](const gnss::AnalysisEvent& e) {
      seen.events.push_back({e.kind, e.offset, e.length});
      summary.OnEvent(e);
      json.OnEvent(e);
    };
    size_t off = 0;
    for (size_t n : cuts) {
      ana->InputBuf(std::span<const uint8_t>(data).subspan(off, n));
      off += n;
    }
    ana->InputBuf(std::span<const uint8_t>(data).subspan(off));
    ana->EndOfInput();
    json.Finish();
    seen.summary = summary.Lines();
  }
  log.keep = false;
  // The delay to the clock is the one time-dependent figure of a line.
  for (std::string& l : log.lines) {
    const size_t b = l.find(", between:");
    if (b != std::string::npos) l.resize(b);
  }
  return std::move(log.lines);
}

// Lines of good frames: the raw line of a handled message or the unsupported
// line. By prefix, since a descriptor text may hold any characters.
size_t CountFrameLines(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const auto& l : lines) n += l.starts_with("[]raw:") || l.starts_with("[]不支持的msmtype:");
  return n;
}

// "[<number>]RTCM ERR:" lines.
size_t CountErrLines(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const auto& l : lines) {
    const size_t close = l.find("]RTCM ERR:");
    if (!l.starts_with("[") || close == std::string::npos) continue;
    const std::string num = l.substr(1, close - 1);
    n += !num.empty() && num.find_first_not_of("-0123456789") == std::string::npos;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider fdp(bytes, size);
  const uint32_t seed = fdp.ConsumeIntegral<uint32_t>();
  const std::vector<uint8_t> data = fdp.ConsumeRemainingBytes<uint8_t>();

  // Block sizes from the seed: up to 1100 bytes, so frames straddle blocks often.
  std::vector<size_t> cuts;
  uint32_t x = seed | 1u;
  const uint32_t maxBlock = 1 + seed % 1100;
  for (size_t off = 0; off < data.size();) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const size_t n = std::min<size_t>(1 + x % maxBlock, data.size() - off);
    cuts.push_back(n);
    off += n;
  }

  Observed seenWhole, seenSplit;
  const bool decodeAll = (seed >> 31) & 1u;
  const std::vector<std::string> whole = Run(data, {}, decodeAll, seenWhole);
  const std::vector<std::string> split = Run(data, cuts, decodeAll, seenSplit);
  if (whole != split) std::abort();
  if (seenWhole.events != seenSplit.events || seenWhole.summary != seenSplit.summary) std::abort();

  // The CRC the assembler uses (carry-less or sliced) against the plain bitwise one.
  if (gnss::CRC24QBuf(data) != testsupport::Crc24q(data)) std::abort();

  const testsupport::ScanCounts want = testsupport::ScanFrames(data);
  if (CountFrameLines(whole) != want.good) std::abort();
  if (CountErrLines(whole) != want.crc_fail) std::abort();

  // Frames, skipped runs and the tail tile the input; CRC failures sit where the
  // scanner finds them.
  std::vector<size_t> frames, crcs;
  uint64_t at = 0, skipped = 0;
  bool tail = false;
  for (const Event& e : seenWhole.events) {
    if (e.kind == gnss::EventKind::kCrcError) {
      crcs.push_back(e.offset);
      continue;
    }
    if (e.offset != at || e.length == 0) std::abort();
    at += e.length;
    if (e.kind == gnss::EventKind::kFrame) frames.push_back(e.offset);
    if (e.kind == gnss::EventKind::kSkipped) skipped += e.length;
    if (e.kind == gnss::EventKind::kTruncated) {
      if (tail || e.offset != want.tail_offset) std::abort();
      tail = true;
    }
  }
  if (at != data.size() || frames != want.good_offsets || crcs != want.crc_offsets) std::abort();
  if (skipped != want.skipped_bytes || tail != want.truncated) std::abort();
  return 0;
}
