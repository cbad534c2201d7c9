// MSM7 decoding on real frames: DecodeMsm alone, with WriteToObs (the
// observation record the report needs), and with the observation text on top;
// then the satellites' lines alone, as the logger's worker makes them.
// Items are messages.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gnss/msm7.h"
#include "gnss/obs.h"

namespace {

// MSM7 frames of a real capture, found by preamble and length (the capture's
// frames are all intact; CRCs are checked by the tests).
std::vector<std::vector<uint8_t>> LoadMsm7Frames() {
  std::ifstream in(std::string(RTCMSCOPE_DATA_DIR) + "/20221213-010900.rtcm", std::ios::binary);
  const std::vector<uint8_t> d(std::istreambuf_iterator<char>(in), {});
  std::vector<std::vector<uint8_t>> frames;
  size_t i = 0;
  while (i + 6 <= d.size()) {
    if (d[i] != 0xD3 || d[i + 1] > 3) {
      ++i;
      continue;
    }
    const size_t len = ((d[i + 1] << 8) | d[i + 2]) & 0x3FF;
    if (i + len + 6 > d.size()) break;
    const int n = (d[i + 3] << 4) | (d[i + 4] >> 4);
    if (n >= 1077 && n <= 1127 && n % 10 == 7)
      frames.emplace_back(d.begin() + i, d.begin() + i + len + 6);
    i += len + 6;
  }
  return frames;
}

const std::vector<std::vector<uint8_t>>& Frames() {
  static const auto f = LoadMsm7Frames();
  return f;
}

void BM_Msm7DecodeMsm(benchmark::State& state) {
  const auto& frames = Frames();
  size_t k = 0;
  for (auto _ : state) {
    gnss::RtcmRawMsm7 m = gnss::NewRtcmRawMsm7();
    benchmark::DoNotOptimize(m.DecodeMsm(frames[k]));
    benchmark::DoNotOptimize(m);
    k = k + 1 == frames.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Msm7DecodeMsm);

void BM_Msm7DecodeMsmWriteToObs(benchmark::State& state) {
  const auto& frames = Frames();
  size_t k = 0;
  for (auto _ : state) {
    gnss::RtcmRawMsm7 m = gnss::NewRtcmRawMsm7();
    benchmark::DoNotOptimize(m.DecodeMsm(frames[k]));
    gnss::RtcmRawMsmObs obs;
    obs.Header.CopyInfoFrom(m.Header);
    m.WriteToObs(obs);
    benchmark::DoNotOptimize(obs);
    k = k + 1 == frames.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Msm7DecodeMsmWriteToObs);

void BM_Msm7DecodeWriteToObsPrintWithRaw(benchmark::State& state) {
  const auto& frames = Frames();
  size_t k = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    gnss::RtcmRawMsm7 m = gnss::NewRtcmRawMsm7();
    benchmark::DoNotOptimize(m.DecodeMsm(frames[k]));
    gnss::RtcmRawMsmObs obs;
    obs.Header.CopyInfoFrom(m.Header);
    m.WriteToObs(obs);
    const std::string text = obs.PrintWithRaw();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
    k = k + 1 == frames.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Msm7DecodeWriteToObsPrintWithRaw);

// Taking the values (MsmSatLines::Assign) and making the text (AppendTo) into a
// reused buffer, from observation records decoded beforehand.
void BM_Msm7SatLines(benchmark::State& state) {
  std::vector<std::unique_ptr<gnss::RtcmRawMsmObs>> all;
  for (const auto& f : Frames()) {
    gnss::RtcmRawMsm7 m = gnss::NewRtcmRawMsm7();
    (void)m.DecodeMsm(f);
    auto obs = std::make_unique<gnss::RtcmRawMsmObs>();
    obs->Header.CopyInfoFrom(m.Header);
    m.WriteToObs(*obs);
    all.push_back(std::move(obs));
  }
  if (all.empty()) {
    state.SkipWithError("no MSM7 frames in the capture");
    return;
  }
  gnss::MsmSatLines::Ptr lines = gnss::MsmSatLines::New();
  std::string text;
  size_t k = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    lines->Assign(*all[k]);
    text.clear();
    lines->AppendTo(text);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
    k = k + 1 == all.size() ? 0 : k + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Msm7SatLines);

}  // namespace
