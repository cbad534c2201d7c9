#include "util/stream_tag.h"

#include <utility>

#include "util/per_thread.h"

namespace util {

namespace {
struct StreamLabelTag {};
// Not a plain thread_local string: see per_thread.h (mingw-w64 threads hung at exit).
std::string& ThreadStreamSlot() { return PerThread<std::string, StreamLabelTag>(); }
}  // namespace

void SetThreadStream(std::string label) { ThreadStreamSlot() = std::move(label); }

const std::string& ThreadStream() { return ThreadStreamSlot(); }

std::string ThreadStreamTag() {
  return ThreadStreamSlot().empty() ? std::string() : "[" + ThreadStreamSlot() + "] ";
}

}  // namespace util
