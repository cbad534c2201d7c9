// The HTTP endpoint of -metrics: GET /metrics answered with what `body` gives
// at that moment, from a thread of its own, so that a slow scraper never holds
// up the reading.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/status.h"

namespace app {

struct ListenAddress {
  std::string host = "127.0.0.1";  // an IPv6 address without its brackets
  uint16_t port = 0;

  // "host:port", brackets around an IPv6 address.
  std::string Text() const;
};

// "[HOST:]PORT": a port alone listens on the loopback address only; HOST is an
// IP address, IPv6 in brackets. None when malformed (port 0 included).
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

class MetricsEndpoint {
 public:
  using Body = std::function<std::string()>;

  // Listening once this returns; the failure names the address and the reason.
  static util::StatusOr<std::unique_ptr<MetricsEndpoint>> Start(const ListenAddress& where,
                                                                Body body);
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

 private:
  struct Impl;
  explicit MetricsEndpoint(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
