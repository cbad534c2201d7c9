// Frame assembly + CRC over a real capture held in memory, next to a plain
// memory scan of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "gnss/rtcm3_raw_buf.h"
#include "input/file_source.h"
#include "input/source_loop.h"

namespace {

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> d = [] {
    std::ifstream f(std::string(RTCMSCOPE_DATA_DIR) + "/week-rollover-STR17.rtcm3",
                    std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
  }();
  return d;
}

void BM_MemoryScan(benchmark::State& st) {
  const auto& d = Data();
  for (auto _ : st) {
    uint64_t sum = std::accumulate(d.begin(), d.end(), uint64_t{0});
    benchmark::DoNotOptimize(sum);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_MemoryScan);

void BM_FrameAssemblyCrc(benchmark::State& st) {
  const auto& d = Data();
  size_t frames = 0;
  for (auto _ : st) {
    gnss::Rtcm3RawBuf r("");
    r.OnRtcmBuf = [&](std::span<const uint8_t>) { ++frames; };
    r.OnErr = [](int, const std::string&) { return true; };
    for (size_t off = 0; off < d.size(); off += 4096) {
      r.InputBlockBuf(
          std::span<const uint8_t>(d).subspan(off, std::min<size_t>(4096, d.size() - off)));
    }
  }
  benchmark::DoNotOptimize(frames);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_FrameAssemblyCrc);

// Garbage only: every byte is a rejected attempt.
void BM_FrameAssemblyGarbage(benchmark::State& st) {
  std::vector<uint8_t> g(1 << 20);
  for (size_t i = 0; i < g.size(); ++i)
    g[i] = static_cast<uint8_t>((i * 131) | 1) == 0xD3 ? 0 : static_cast<uint8_t>(i * 131);
  for (auto _ : st) {
    gnss::Rtcm3RawBuf r("");
    r.OnErr = [](int, const std::string&) { return true; };
    r.InputBlockBuf(g);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(g.size()));
}
BENCHMARK(BM_FrameAssemblyGarbage);

// The end-to-end script's baseline: the file named by RTCMSCOPE_SCAN_FILE read
// as the tool reads it (its byte source and read loop, 4096-byte blocks),
// assembled and CRC-checked, nothing decoded or printed. Registered only when
// the variable is set.
void BM_FrameScanFile(benchmark::State& st, std::string path) {
  size_t frames = 0, bad = 0;
  int64_t bytes = 0;
  for (auto _ : st) {
    gnss::Rtcm3RawBuf r("");
    r.OnRtcmBuf = [&](std::span<const uint8_t>) { ++frames; };
    r.OnErr = [&](int, const std::string&) {
      ++bad;
      return true;
    };
    auto opened = input::FileSource::Open(path);
    if (!opened.ok()) {
      st.SkipWithError(opened.status().message().c_str());
      break;
    }
    auto source = std::move(opened).value();
    const input::PumpResult pr = input::Pump(
        *source, [&](std::span<const uint8_t> b) { r.InputBlockBuf(b); }, [] {});
    if (!pr.error.empty()) {
      st.SkipWithError(pr.error.c_str());
      break;
    }
    bytes += pr.count;
  }
  st.counters["frames"] = static_cast<double>(frames);
  st.counters["crc_fail"] = static_cast<double>(bad);
  st.SetBytesProcessed(bytes);
}

const bool kScanFileRegistered = [] {
  const char* path = std::getenv("RTCMSCOPE_SCAN_FILE");
  if (path != nullptr && *path != '\0') {
    benchmark::RegisterBenchmark("BM_FrameScanFile", BM_FrameScanFile, std::string(path))
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
