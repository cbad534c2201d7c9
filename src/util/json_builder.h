// A builder of flat JSON objects for status texts, on BytesBuilder: the same
// buffer and the same fault when a written builder is copied and written again.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/bytes_builder.h"
#include "util/value.h"

namespace util {

class JSONBuilder : public BytesBuilder {
 public:
  JSONBuilder& ObjectBegin() {
    AppendChar('{');
    return *this;
  }
  JSONBuilder& ObjectEnd() {
    AppendChar('}');
    return *this;
  }
  JSONBuilder& Spliter() {
    AppendChar(',');
    return *this;
  }

  // Appends "key":value. The key is written as given (keys are the caller's own
  // literals); no comma is written.
  JSONBuilder& Add(std::string_view key, const Value& value);

  // Appends the pairs key, value, key, value... separated by commas. A pair whose
  // key is not a text is skipped. An odd count is a caller's error: the fault
  // "kv Pairs 长度必须是双数", with nothing appended.
  JSONBuilder& AddValuesV(std::span<const Value> kv);
  template <class... A>
  JSONBuilder& AddValues(const A&... kv) {
    if constexpr (sizeof...(A) == 0) {
      return AddValuesV({});
    } else {
      const Value vals[] = {Value(kv)...};
      return AddValuesV(vals);
    }
  }
};

// The JSON text of one value: null, true/false, integers in decimal, floats with
// six decimals (null when not finite: JSON has no form for them), texts quoted
// and escaped, times as a quoted "YYYY-MM-DD hh:mm:ss" ("" for the zero time),
// anything else as its default text form in quotes.
std::string ToJSONValString(const Value& value);
void AppendJSONVal(std::string& out, const Value& value);

// `text` with \b \t \n \f \r \" \\ escapes; other characters, other control
// characters included, are copied; every byte that is not part of valid UTF-8
// becomes U+FFFD.
std::string EscapeJsonStrSimple(std::string_view text);
void AppendEscapeJsonStrSimple(std::string& out, std::string_view text);

// The first `n` characters (UTF-8 code points) of `text`; a byte that is not
// valid UTF-8 counts as one character.
std::string_view LeftStr(std::string_view text, size_t n);

}  // namespace util
