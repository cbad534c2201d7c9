#include "util/strconv.h"

#include <charconv>

namespace util {

int StrToIntDef(std::string_view text, int def) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // One sign only: from_chars would take the "-" of "+-5".
    if (!text.empty() && text.front() == '-') return def;
  }
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return def;
  return v;
}

}  // namespace util
