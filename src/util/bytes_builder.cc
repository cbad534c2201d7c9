#include "util/bytes_builder.h"

#include "util/fault.h"

namespace util {

void AppendSuffixForWidth(std::string& out, std::string_view text, int width,
                          std::string_view suffix) {
  out.append(text);
  const int64_t d = static_cast<int64_t>(width) - static_cast<int64_t>(text.size());
  if (d <= 0) return;
  if (suffix.empty()) suffix = " ";
  size_t left = static_cast<size_t>(d);
  if (suffix.size() == 1) {
    out.append(left, suffix[0]);
    return;
  }
  while (left > 0) {
    const size_t k = left < suffix.size() ? left : suffix.size();
    out.append(suffix.substr(0, k));
    left -= k;
  }
}

std::string AddSuffixForWidth(std::string_view text, int width, std::string_view suffix) {
  std::string out;
  AppendSuffixForWidth(out, text, width, suffix);
  return out;
}

void BytesBuilder::copyCheck() {
  if (self_ == nullptr) {
    self_ = this;
  } else if (self_ != this) {
    throw Fault("utils: illegal use of non-zero BytesBuilder copied by value");
  }
}

}  // namespace util
