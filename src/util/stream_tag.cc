#include "util/stream_tag.h"

#include <utility>

namespace util {

namespace {
std::string& ThreadStreamSlot() {
  thread_local std::string label;
  return label;
}
}  // namespace

void SetThreadStream(std::string label) { ThreadStreamSlot() = std::move(label); }

const std::string& ThreadStream() { return ThreadStreamSlot(); }

std::string ThreadStreamTag() {
  return ThreadStreamSlot().empty() ? std::string() : "[" + ThreadStreamSlot() + "] ";
}

}  // namespace util
