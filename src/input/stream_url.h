// The network inputs named on the command line: tcp://host:port,
// ntrip://[user[:password]@]host[:port]/MOUNTPOINT and the same over TLS,
// ntrips://. The user and password
// reach to the last '@' before the path, so a '/' or '@' in a password may be
// typed as it is or escaped (%2F, %40).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/status.h"

namespace input {

inline constexpr uint16_t kNtripDefaultPort = 2101;
inline constexpr uint16_t kNtripsDefaultPort = 443;

// This build can speak TLS (not the Windows cross build, which has no OpenSSL).
#ifdef RTCMSCOPE_TLS
inline constexpr bool kHaveTls = true;
#else
inline constexpr bool kHaveTls = false;
#endif

struct StreamUrl {
  enum class Scheme { kTcp, kNtrip, kNtrips };

  Scheme scheme = Scheme::kTcp;
  std::string host;  // an IPv6 address without its brackets
  uint16_t port = 0;
  std::string user;        // percent-escapes decoded
  std::string password;    // percent-escapes decoded; never shown
  std::string mountpoint;  // NTRIP only; empty asks for the caster's table
  std::string shown;       // the URL as it may be printed: no password

  bool IsNtrip() const { return scheme != Scheme::kTcp; }
  bool IsTls() const { return scheme == Scheme::kNtrips; }
  // "host:port", brackets around an IPv6 address.
  std::string HostPort() const;
};

// True when `text` names a network input rather than a file.
bool IsNetworkUrl(std::string_view text);

// The parsed URL, or InvalidInput with a text that never contains the password.
util::StatusOr<StreamUrl> ParseStreamUrl(std::string_view text);

// Where the password of a URL-like `text` lies, as typed (still escaped):
// its offset and length; none when there is no password. Needs no valid URL,
// so that a mistyped one keeps its secret too.
std::optional<std::pair<size_t, size_t>> PasswordSpan(std::string_view text);

// `text` with a URL's password replaced by "***"; any other text unchanged.
std::string WithoutPassword(std::string_view text);

// Where the URL gives no user or no password, the values of NTRIP_USER and
// NTRIP_PASSWORD (null: not set), so that they need not appear in the process list.
void FillCredentials(StreamUrl& url, const char* env_user, const char* env_password);

// Control characters and bytes outside printable ASCII replaced by '?', cut to
// `max` bytes: text from the network that goes into a line for people.
std::string PrintableText(std::string_view text, size_t max = 200);

}  // namespace input
