// Helpers for the decoder tests: the shared kit of tests/support (bit writer,
// frames, scanner, capture logger) under the names these tests use, and MSM
// headers built field by field.
#pragma once

#include <cstdint>
#include <vector>

#include "support/capture_logger.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"

namespace gnss::testing {

using testsupport::BitWriter;
using testsupport::GoodFrames;
using testsupport::MakeFrame;
using testsupport::MsgNumber;
using testsupport::ReadAll;
using testsupport::ScopedCapture;

// An MSM header; `cells` holds the cell-mask bits in the order sent.
struct MsmHead {
  int msgid = 1077;
  int staid = 0;
  uint32_t epoch = 0;
  int multi = 0;
  int iods = 0;
  int clk = 0;
  int ext = 0;
  int smooth = 0;
  int interval = 0;
  std::vector<int> sats;  // IDs 1..64
  std::vector<int> sigs;  // IDs 1..32
  std::vector<int> cells;
};

inline void PutMsmHead(BitWriter& w, const MsmHead& h) {
  w.Put(h.msgid, 12).Put(h.staid, 12).Put(h.epoch, 30).Put(h.multi, 1).Put(h.iods, 3).Put(0, 7);
  w.Put(h.clk, 2).Put(h.ext, 2).Put(h.smooth, 1).Put(h.interval, 3);
  uint64_t sm = 0;
  for (int s : h.sats) sm |= uint64_t{1} << (64 - s);
  uint32_t gm = 0;
  for (int g : h.sigs) gm |= uint32_t{1} << (32 - g);
  w.Put(sm, 64).Put(gm, 32);
  for (int c : h.cells) w.Put(c, 1);
}

}  // namespace gnss::testing
