// What differs between platforms in how tests see text.
#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace testsupport {

// GoogleTest reads captured standard streams back in text mode on Windows, so a
// "\r\n" written there comes back as "\n". The text a capture returns for `s`.
inline std::string AsCaptured(std::string s) {
#ifdef _WIN32
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
#else
  return s;
#endif
}

// The whole text matches a regular expression (ECMAScript syntax) on every
// platform; GoogleTest's own regex matchers take a reduced syntax on Windows.
MATCHER_P(FullyMatches, pattern, "matches the regular expression " + std::string(pattern)) {
  return std::regex_match(std::string(arg), std::regex(std::string(pattern)));
}

}  // namespace testsupport
