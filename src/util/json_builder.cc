#include "util/json_builder.h"

#include <cmath>

#include "util/fault.h"
#include "util/sprintf.h"
#include "util/time.h"

namespace util {

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when its first
// byte does not begin one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t ValidRuneLen(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void AppendEscapeJsonStrSimple(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const char* esc = nullptr;
    switch (c) {
      case '\b':
        esc = "\\b";
        break;
      case '\t':
        esc = "\\t";
        break;
      case '\n':
        esc = "\\n";
        break;
      case '\f':
        esc = "\\f";
        break;
      case '\r':
        esc = "\\r";
        break;
      case '"':
        esc = "\\\"";
        break;
      case '\\':
        esc = "\\\\";
        break;
      default:
        break;
    }
    if (esc != nullptr) {
      out.append(esc);
      ++i;
      continue;
    }
    const size_t n = ValidRuneLen(text.substr(i));
    if (n == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
}

std::string EscapeJsonStrSimple(std::string_view text) {
  std::string out;
  AppendEscapeJsonStrSimple(out, text);
  return out;
}

void AppendJSONVal(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Nil:
      out.append("null");
      return;
    case Value::Kind::Bool:
      out.append(value.AsBool() ? "true" : "false");
      return;
    case Value::Kind::Float:
      if (!std::isfinite(value.AsFloat())) {
        out.append("null");
      } else {
        AppendF(out, "%f", value.AsFloat());
      }
      return;
    case Value::Kind::Int:
    case Value::Kind::Uint:
      value.AppendDefault(out);
      return;
    case Value::Kind::Time:
      out.push_back('"');
      out.append(DateTimeString2(value.AsTime()));
      out.push_back('"');
      return;
    case Value::Kind::Text:
      out.push_back('"');
      AppendEscapeJsonStrSimple(out, value.AsText());
      out.push_back('"');
      return;
    case Value::Kind::Pointer:
      break;
  }
  out.push_back('"');
  value.AppendDefault(out);
  out.push_back('"');
}

std::string ToJSONValString(const Value& value) {
  std::string out;
  AppendJSONVal(out, value);
  return out;
}

JSONBuilder& JSONBuilder::Add(std::string_view key, const Value& value) {
  std::string pair;
  pair.reserve(key.size() + 16);
  pair.push_back('"');
  pair.append(key);
  pair.append("\":");
  AppendJSONVal(pair, value);
  WriteString(pair);
  return *this;
}

JSONBuilder& JSONBuilder::AddValuesV(std::span<const Value> kv) {
  if (kv.size() % 2 != 0) throw Fault("kv Pairs 长度必须是双数");
  bool first = true;
  for (size_t i = 0; i < kv.size(); i += 2) {
    if (kv[i].kind() != Value::Kind::Text) continue;
    if (!first) Spliter();
    first = false;
    Add(kv[i].AsText(), kv[i + 1]);
  }
  return *this;
}

std::string_view LeftStr(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) {
    const size_t len = ValidRuneLen(text.substr(i));
    i += len == 0 ? 1 : len;
  }
  return text.substr(0, i);
}

}  // namespace util
