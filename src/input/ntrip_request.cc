#include "input/ntrip_request.h"

namespace input {

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string NtripRequest(const StreamUrl& url) {
  std::string r = "GET /" + url.mountpoint + " HTTP/1.1\r\n";
  r += "Host: " + url.HostPort() + "\r\n";
  r += "Ntrip-Version: Ntrip/2.0\r\n";
  // Rev 1 casters tell NTRIP clients from web browsers by this prefix.
  r += "User-Agent: NTRIP rtcmscope/1.0\r\n";
  if (!url.user.empty() || !url.password.empty()) {
    r += "Authorization: Basic " + Base64(url.user + ":" + url.password) + "\r\n";
  }
  r += "Connection: close\r\n\r\n";
  return r;
}

}  // namespace input
