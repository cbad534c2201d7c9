// A buffer that JSON lines are written into directly: numbers, keys and texts
// are put in place by a cursor, with no allocation per value. The writer makes
// room once per line (Room) and then writes without bounds checks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace observe {

class JsonOut {
 public:
  JsonOut() = default;
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  // Makes sure `n` more bytes fit behind the cursor; earlier bytes stay.
  static constexpr size_t kSlack = 32;
  void Room(size_t n) {
    if (static_cast<size_t>(cap_ - p_) < n + kSlack) grow(n + kSlack);
  }
  std::string_view View() const { return {buf_.data(), static_cast<size_t>(p_ - buf_.data())}; }
  size_t Size() const { return static_cast<size_t>(p_ - buf_.data()); }
  // Drops the first `n` bytes (they were written out).
  void Consume(size_t n);
  // Gives the buffer away in `other` and goes on, empty, in what `other` held
  // (at least as large). Returns the bytes in use of the buffer given away.
  size_t SwapBuffer(std::vector<char>& other);

  // Appends raw bytes (a literal of our own: no escaping).
  void Raw(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  void Char(char c) { *p_++ = c; }
  // Appends a short text of ours (a satellite or signal code): no escaping.
  void Short(std::string_view s) {
    for (char c : s) *p_++ = c;
  }
  // ,"key": -- `key` is one of our own literals.
  void Key(std::string_view key) {
    *p_++ = ',';
    *p_++ = '"';
    Raw(key);
    *p_++ = '"';
    *p_++ = ':';
  }
  void U64(uint64_t v);
  void I64(int64_t v);
  // v with `decimals` (0..9) digits after the point, rounded to nearest; null
  // when not finite.
  void Fixed(double v, int decimals);
  // v in the fewest digits that read back as the same double; null when not
  // finite. Needs 32 bytes of room.
  void Real(double v);
  void Null() { Raw("null"); }
  void Bool(bool b) { Raw(b ? "true" : "false"); }
  // A JSON string of the bytes `s`: quotes, backslashes and control characters
  // escaped, every byte that is not part of valid UTF-8 replaced by U+FFFD.
  // Needs 6 bytes of room per input byte plus 2.
  void Str(std::string_view s);
  // A JSON string of upper-case hexadecimal digits, two per byte.
  void Hex(const uint8_t* data, size_t n);
  // A JSON string of `v` as `digits` upper-case hexadecimal digits.
  void HexNumber(uint64_t v, int digits);

 private:
  void grow(size_t n);

  std::vector<char> buf_;
  char* p_ = nullptr;
  char* cap_ = nullptr;
};

}  // namespace observe
