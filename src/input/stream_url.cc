#include "input/stream_url.h"

#include <cctype>

namespace input {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False on a broken escape.
bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexDigit(in[i + 1]);
    const int lo = HexDigit(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Host names and mountpoints go into the request as they are: no room for
// blanks, control characters or anything that would end a header line.
bool IsPlainToken(std::string_view s) {
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return !s.empty();
}

// The length of the scheme prefix, 0 for a text that is no network URL.
size_t SchemeLength(std::string_view text) {
  if (StartsWithNoCase(text, "tcp://")) return 6;
  if (StartsWithNoCase(text, "ntrip://")) return 8;
  if (StartsWithNoCase(text, "ntrips://")) return 9;
  return 0;
}

// Where the user information of `rest` (the URL after its scheme) ends: the
// last '@' before the path, npos when there is none. The path starts at the
// last '/', so a password may hold '/' and a mountpoint '@'.
size_t UserinfoEnd(std::string_view rest) {
  const size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return rest.rfind('@');
  return slash == 0 ? std::string_view::npos : rest.rfind('@', slash - 1);
}

}  // namespace

std::string StreamUrl::HostPort() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool IsNetworkUrl(std::string_view text) { return SchemeLength(text) > 0; }

util::StatusOr<StreamUrl> ParseStreamUrl(std::string_view text) {
  StreamUrl u;
  auto fail = [](const std::string& why) { return util::Status::InvalidInput(why); };
  std::string_view rest;
  if (StartsWithNoCase(text, "tcp://")) {
    u.scheme = StreamUrl::Scheme::kTcp;
    rest = text.substr(6);
  } else if (StartsWithNoCase(text, "ntrip://")) {
    u.scheme = StreamUrl::Scheme::kNtrip;
    rest = text.substr(8);
  } else if (StartsWithNoCase(text, "ntrips://")) {
    if (!kHaveTls) return fail("ntrips:// needs TLS, which this build of rtcmscope leaves out");
    u.scheme = StreamUrl::Scheme::kNtrips;
    rest = text.substr(9);
  } else {
    return fail("not a tcp://, ntrip:// or ntrips:// URL");
  }
  const std::string scheme = u.IsTls() ? "ntrips://" : u.IsNtrip() ? "ntrip://" : "tcp://";

  const size_t at = UserinfoEnd(rest);
  std::string_view userinfo;
  if (at != std::string_view::npos) {
    if (!u.IsNtrip()) return fail("a tcp:// URL takes no user");
    userinfo = rest.substr(0, at);
    rest = rest.substr(at + 1);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const bool has_path = slash != std::string_view::npos;
  std::string_view path = has_path ? rest.substr(slash + 1) : std::string_view();

  if (at != std::string_view::npos) {
    const size_t colon = userinfo.find(':');
    if (!PercentDecode(userinfo.substr(0, colon), u.user))
      return fail("broken %-escape in the user");
    if (colon != std::string_view::npos && !PercentDecode(userinfo.substr(colon + 1), u.password)) {
      return fail("broken %-escape in the password");
    }
    if (u.user.find(':') != std::string::npos) return fail("the user may not contain ':'");
  }

  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed '[' in the host");
    u.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("unexpected text after the host");
      port_text = after.substr(1);
      if (port_text.empty()) return fail("empty port");
    }
  } else {
    const size_t colon = authority.find(':');
    u.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return fail("empty port");
    }
  }
  if (!IsPlainToken(u.host)) return fail("no host, or a host with blanks or control characters");

  if (port_text.empty()) {
    if (!u.IsNtrip()) return fail("a tcp:// URL needs a port");
    u.port = u.IsTls() ? kNtripsDefaultPort : kNtripDefaultPort;
  } else {
    unsigned long v = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9' || v > 65535) return fail("the port is not a number from 1 to 65535");
      v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v == 0 || v > 65535) return fail("the port is not a number from 1 to 65535");
    u.port = static_cast<uint16_t>(v);
  }

  if (u.IsNtrip()) {
    if (!has_path)
      return fail("an " + scheme +
                  " URL needs '/' and a mountpoint, or '/' alone for the caster's table");
    if (!path.empty() && !IsPlainToken(path))
      return fail("a mountpoint with blanks or control characters");
    u.mountpoint = std::string(path);
  } else if (!path.empty()) {
    return fail("a tcp:// URL takes no path");
  }

  u.shown = scheme + (u.user.empty() ? "" : PrintableText(u.user) + "@") + u.HostPort() +
            (u.IsNtrip() ? "/" + u.mountpoint : "");
  return u;
}

std::optional<std::pair<size_t, size_t>> PasswordSpan(std::string_view text) {
  const size_t prefix = SchemeLength(text);
  if (prefix == 0) return std::nullopt;
  const std::string_view rest = text.substr(prefix);
  const size_t at = UserinfoEnd(rest);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t colon = rest.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::nullopt;
  return std::pair<size_t, size_t>{prefix + colon + 1, at - colon - 1};
}

std::string WithoutPassword(std::string_view text) {
  std::string out(text);
  if (const auto span = PasswordSpan(text)) out.replace(span->first, span->second, "***");
  return out;
}

void FillCredentials(StreamUrl& url, const char* env_user, const char* env_password) {
  if (url.user.empty() && env_user != nullptr) url.user = env_user;
  if (url.password.empty() && env_password != nullptr) url.password = env_password;
}

std::string PrintableText(std::string_view text, size_t max) {
  std::string out;
  for (unsigned char c : text.substr(0, max)) {
    out += (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
  }
  if (text.size() > max) out += "...";
  return out;
}

}  // namespace input
