// Makes a long capture out of a short one for the page benchmarks: the input's
// frames again and again, each copy's MSM epoch times moved on by the span of
// one copy, so that the stream runs on in time as a real one would.
//
//   day_capture IN OUT SECONDS_PER_COPY COPIES [SKIP_MSG...]
//
// Frames of the SKIP_MSG numbers are left out (e.g. 1117 1137 for four systems).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "gnss/crc24q.h"

namespace {

uint64_t GetBits(const uint8_t* p, int pos, int len) {
  uint64_t v = 0;
  for (int i = pos; i < pos + len; ++i) v = (v << 1) | ((p[i / 8] >> (7 - i % 8)) & 1u);
  return v;
}

void SetBits(uint8_t* p, int pos, int len, uint64_t v) {
  for (int i = pos + len - 1; i >= pos; --i, v >>= 1) {
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (i % 8));
    p[i / 8] = static_cast<uint8_t>((v & 1u) ? (p[i / 8] | bit) : (p[i / 8] & ~bit));
  }
}

bool IsMsm(unsigned msg) { return msg >= 1071 && msg <= 1137 && msg % 10 >= 1 && msg % 10 <= 7; }

// Moves the epoch time of the MSM in `payload` on by `ms`.
void Shift(uint8_t* payload, unsigned msg, int64_t ms) {
  constexpr int64_t kWeek = 604800000, kDay = 86400000;
  if (msg >= 1081 && msg <= 1087) {  // GLONASS: day of week and time of day
    const int64_t t = static_cast<int64_t>(GetBits(payload, 24, 3)) * kDay +
                      static_cast<int64_t>(GetBits(payload, 27, 27)) + ms;
    const int64_t w = ((t % kWeek) + kWeek) % kWeek;
    SetBits(payload, 24, 3, static_cast<uint64_t>(w / kDay));
    SetBits(payload, 27, 27, static_cast<uint64_t>(w % kDay));
  } else {
    const int64_t t = static_cast<int64_t>(GetBits(payload, 24, 30)) + ms;
    SetBits(payload, 24, 30, static_cast<uint64_t>(((t % kWeek) + kWeek) % kWeek));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: day_capture IN OUT SECONDS_PER_COPY COPIES [SKIP_MSG...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const int64_t span = std::atoll(argv[3]) * 1000;
  const long copies = std::atol(argv[4]);
  std::set<unsigned> skip;
  for (int i = 5; i < argc; ++i) skip.insert(static_cast<unsigned>(std::atoi(argv[i])));

  // The good frames of the input.
  std::vector<std::vector<uint8_t>> frames;
  for (size_t i = 0; i + 6 <= bytes.size();) {
    const size_t len = ((bytes[i + 1] & 3u) << 8) | bytes[i + 2];
    if (bytes[i] != 0xD3 || i + len + 6 > bytes.size()) {
      ++i;
      continue;
    }
    const uint32_t crc = gnss::CRC24QSliced({bytes.data() + i, len + 3});
    const uint32_t got =
        (uint32_t{bytes[i + len + 3]} << 16) | (bytes[i + len + 4] << 8) | bytes[i + len + 5];
    if (crc != got) {
      ++i;
      continue;
    }
    if (len >= 2 && !skip.count(static_cast<unsigned>(GetBits(bytes.data() + i + 3, 0, 12)))) {
      frames.emplace_back(bytes.begin() + i, bytes.begin() + i + len + 6);
    }
    i += len + 6;
  }
  std::ofstream out(argv[2], std::ios::binary);
  for (long k = 0; k < copies; ++k) {
    for (std::vector<uint8_t> f : frames) {
      const size_t len = f.size() - 6;
      const auto msg = static_cast<unsigned>(GetBits(f.data() + 3, 0, 12));
      if (IsMsm(msg) && len >= 7) {
        Shift(f.data() + 3, msg, k * span);
        const uint32_t crc = gnss::CRC24QSliced({f.data(), len + 3});
        f[len + 3] = static_cast<uint8_t>(crc >> 16);
        f[len + 4] = static_cast<uint8_t>(crc >> 8);
        f[len + 5] = static_cast<uint8_t>(crc);
      }
      out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
  }
  std::fprintf(stderr, "day_capture: %zu frames x %ld copies\n", frames.size(), copies);
  return out ? 0 : 1;
}
