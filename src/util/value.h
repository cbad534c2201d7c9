// One small value type for the places where any kind of value is passed:
// format arguments, joined messages, JSON values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/time.h"

namespace util {

class Value {
 public:
  enum class Kind : uint8_t { Nil, Int, Uint, Float, Bool, Text, Time, Pointer };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::Bool) { u_.b = b; }
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                          !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                                      int> = 0>
  Value(T v) : kind_(Kind::Int) {
    u_.i = static_cast<int64_t>(v);
  }
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                          !std::is_same_v<T, bool>,
                                      int> = 0>
  Value(T v) : kind_(Kind::Uint) {
    u_.u = static_cast<uint64_t>(v);
  }
  Value(char c) : kind_(Kind::Int) { u_.i = static_cast<unsigned char>(c); }
  Value(double d) : kind_(Kind::Float) { u_.d = d; }
  Value(float f) : kind_(Kind::Float), float32_(true) { u_.d = static_cast<double>(f); }
  // Texts are held by reference: a Value must not outlive the text it was made from.
  Value(const char* s) : kind_(s ? Kind::Text : Kind::Nil), text_(s ? s : "") {}
  Value(std::string_view s) : kind_(Kind::Text), text_(s) {}
  Value(const std::string& s) : kind_(Kind::Text), text_(s) {}
  Value(const Time& t) : kind_(Kind::Time), time_(t) {}
  Value(const void* p) : kind_(p ? Kind::Pointer : Kind::Nil) { u_.p = p; }

  Kind kind() const { return kind_; }
  bool is_float32() const { return float32_; }
  int64_t AsInt() const { return u_.i; }
  uint64_t AsUint() const { return u_.u; }
  double AsFloat() const { return u_.d; }
  bool AsBool() const { return u_.b; }
  std::string_view AsText() const { return text_; }
  const Time& AsTime() const { return time_; }
  const void* AsPointer() const { return u_.p; }

  // The default text form ("%v").
  void AppendDefault(std::string& out) const;
  std::string String() const {
    std::string s;
    AppendDefault(s);
    return s;
  }

 private:
  Kind kind_ = Kind::Nil;
  bool float32_ = false;
  union {
    int64_t i;
    uint64_t u;
    double d;
    bool b;
    const void* p;
  } u_{};
  std::string_view text_;
  Time time_;
};

}  // namespace util
