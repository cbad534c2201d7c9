// The real NTRIP 2.0 capture in chunked transfer encoding, and its bytes with
// the encoding taken off by a plain reading of the chunk-size lines.
#pragma once

#include <cstdint>
#include <string>

#include "support/rtcm_scan.h"

namespace testsupport {

struct ChunkedCapture {
  std::string whole;    // the file as recorded
  std::string chunks;   // its complete chunks (the recording ends in a broken size line)
  std::string payload;  // the stream inside them
};

inline ChunkedCapture LoadChunkedCapture() {
  ChunkedCapture c;
  const auto bytes = ReadAll(DataPath("ntrip_chunked.bin"));
  c.whole.assign(bytes.begin(), bytes.end());
  size_t i = 0;
  for (;;) {
    const size_t nl = c.whole.find("\r\n", i);
    if (nl == std::string::npos) break;
    size_t size = 0;
    bool hex = nl > i;
    for (size_t k = i; k < nl && hex; ++k) {
      const char ch = c.whole[k];
      const int v = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
      if (v < 0) hex = false;
      size = size * 16 + static_cast<size_t>(v < 0 ? 0 : v);
    }
    if (!hex || nl + 2 + size + 2 > c.whole.size()) break;
    c.payload += c.whole.substr(nl + 2, size);
    i = nl + 2 + size + 2;
  }
  c.chunks = c.whole.substr(0, i);
  return c;
}

inline const std::string kChunkedStreamHeader =
    "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nServer: NTRIP Caster\r\n"
    "Content-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n";

}  // namespace testsupport
