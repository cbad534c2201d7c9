// What a caster answers, as arbitrary bytes. Byte 0: bit 7 asks for the table,
// bit 6 ends the connection after the bytes, the rest (+1) is the size of the
// pieces the bytes arrive in. Beyond "no fault": the stream bytes and the kind
// of answer do not depend on how the bytes were split into reads, and only a
// stream hands bytes on.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "input/ntrip_answer.h"

namespace {

struct Result {
  input::NtripAnswer::Kind kind;
  bool complete;
  std::vector<uint8_t> payload;
  std::string body;
};

Result Feed(bool want_table, bool eof, std::span<const uint8_t> bytes, size_t piece) {
  input::NtripAnswer a(want_table);
  std::vector<uint8_t> payload;
  for (size_t i = 0; i < bytes.size(); i += piece) {
    a.Feed(bytes.subspan(i, std::min(piece, bytes.size() - i)), payload);
  }
  if (eof) a.Eof();
  return {a.kind(), a.Complete(), std::move(payload), a.body()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool want_table = (data[0] & 0x80) != 0;
  const bool eof = (data[0] & 0x40) != 0;
  const size_t piece = (data[0] & 0x3F) + 1u;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const Result whole = Feed(want_table, eof, bytes, bytes.size() + 1);
  const Result split = Feed(want_table, eof, bytes, piece);
  if (whole.kind != split.kind || whole.payload != split.payload || whole.body != split.body ||
      whole.complete != split.complete) {
    std::abort();
  }
  if (whole.kind != input::NtripAnswer::Kind::kStream && !whole.payload.empty()) std::abort();
  if (whole.payload.size() > bytes.size()) std::abort();
  return 0;
}
