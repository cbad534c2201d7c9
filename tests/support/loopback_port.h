// Loopback ports for the peers and servers the live tests start.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/live_child.h"
#include "support/sync.h"

namespace testsupport {

inline uint16_t FreeLoopbackPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// True once some process listens on the loopback `port`. Linux says so in
// /proc/net/tcp without touching the port: a probing connection would reach the
// peer as a client, and a probing bind can make the peer's own bind fail.
inline bool LoopbackPortTaken(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  if (table) {
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.find(':');
      if (colon == std::string::npos || state != "0A") continue;  // 0A: listening
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) return true;
    }
    return false;
  }
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io);
  boost::system::error_code ec;
  a.open(boost::asio::ip::tcp::v4(), ec);
  a.bind({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  return ec == boost::asio::error::address_in_use;
}

// Starts `program` with `args(port)` on a free loopback port and waits until it
// listens there. Another test may take the port between our finding it free and
// the program binding it, so a start that does not come to listen is tried again
// on another port. Null when none of the tries listened; `port` is the last tried.
inline std::unique_ptr<LiveChild> StartListeningPeer(
    const std::string& program, const std::function<std::vector<std::string>(uint16_t)>& args,
    uint16_t& port, bool pipe_stdin = true) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    port = FreeLoopbackPort();
    auto peer = std::make_unique<LiveChild>(program, args(port), pipe_stdin);
    // A peer that could not bind says "error" and may linger.
    const auto failed = [&] { return peer->Err().find("error") != std::string::npos; };
    WaitFor([&] { return failed() || LoopbackPortTaken(port); }, std::chrono::seconds(10));
    if (!failed() && LoopbackPortTaken(port)) return peer;
  }
  return nullptr;
}

}  // namespace testsupport
