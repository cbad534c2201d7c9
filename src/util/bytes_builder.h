// A growable byte buffer for building report and status texts piece by piece,
// with printf-style and fixed-width appends.
#pragma once

#include <string>
#include <string_view>

#include "util/sprintf.h"

namespace util {

// `text` followed by `suffix` repeated and cut to fill `width` bytes; a text longer
// than `width` is returned unchanged; an empty suffix means one space.
std::string AddSuffixForWidth(std::string_view text, int width, std::string_view suffix);
void AppendSuffixForWidth(std::string& out, std::string_view text, int width,
                          std::string_view suffix);

// A zero builder is ready to use. Once written, a builder must not be copied and
// the copy written again: that raises the fault
// "utils: illegal use of non-zero BytesBuilder copied by value".
class BytesBuilder {
 public:
  BytesBuilder() = default;
  BytesBuilder(const BytesBuilder&) = default;
  BytesBuilder& operator=(const BytesBuilder&) = default;

  void WriteString(std::string_view s) {
    copyCheck();
    buf_.append(s);
  }
  void AppendStr(std::string_view s) { WriteString(s); }
  void AppendChar(char c) {
    copyCheck();
    buf_.push_back(c);
  }
  template <class... A>
  void Appendf(std::string_view format, const A&... a) {
    copyCheck();
    AppendF(buf_, format, a...);
  }
  void AppendFixedStr(std::string_view text, int width, std::string_view suffix) {
    copyCheck();
    AppendSuffixForWidth(buf_, text, width, suffix);
  }
  void Reserve(size_t n) { buf_.reserve(n); }

  size_t Len() const { return buf_.size(); }
  const std::string& String() const& { return buf_; }
  std::string String() && { return std::move(buf_); }

 private:
  void copyCheck();

  const BytesBuilder* self_ = nullptr;
  std::string buf_;
};

}  // namespace util
