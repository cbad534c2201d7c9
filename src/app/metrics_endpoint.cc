#include "app/metrics_endpoint.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <thread>

namespace app {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string ListenAddress::Text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress a;
  std::string_view port = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return std::nullopt;  // an IPv6 address needs its brackets
    }
    error_code not_ip;
    (void)asio::ip::make_address(std::string(host), not_ip);
    if (not_ip) return std::nullopt;
    a.host = std::string(host);
  }
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v == 0 || v > 65535) return std::nullopt;
  a.port = static_cast<uint16_t>(v);
  return a;
}

namespace {

constexpr size_t kMaxRequest = 16 * 1024;

struct Exchange : std::enable_shared_from_this<Exchange> {
  Exchange(tcp::socket s, const MetricsEndpoint::Body& b)
      : socket(std::move(s)), body(b), request(kMaxRequest) {}

  void Begin() {
    auto self = shared_from_this();
    asio::async_read_until(socket, request, "\r\n\r\n", [this, self](const error_code& ec, size_t) {
      if (ec) return;  // gone, or a request too large to be one of ours
      Answer();
    });
  }

  void Answer() {
    const auto data = request.data();
    const std::string head(asio::buffers_begin(data), asio::buffers_end(data));
    const std::string line = head.substr(0, head.find("\r\n"));
    std::string status = "404 Not Found";
    std::string type = "text/plain; charset=utf-8";
    std::string content = "not found; the metrics are at /metrics\n";
    if (line.rfind("GET ", 0) != 0) {
      status = "405 Method Not Allowed";
      content = "only GET\n";
    } else {
      const size_t end = line.find(' ', 4);
      std::string path = line.substr(4, end == std::string::npos ? std::string::npos : end - 4);
      path = path.substr(0, path.find('?'));
      if (path == "/metrics") {
        status = "200 OK";
        type = "text/plain; version=0.0.4; charset=utf-8";
        content = body();
      }
    }
    out = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
          "\r\nContent-Length: " + std::to_string(content.size()) +
          "\r\nConnection: close\r\n\r\n" + content;
    auto self = shared_from_this();
    asio::async_write(socket, asio::buffer(out), [this, self](const error_code&, size_t) {
      error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    });
  }

  tcp::socket socket;
  const MetricsEndpoint::Body& body;
  asio::streambuf request;
  std::string out;
};

}  // namespace

struct MetricsEndpoint::Impl {
  explicit Impl(Body b) : body(std::move(b)), acceptor(io) {}

  void Accept() {
    acceptor.async_accept([this](const error_code& ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) std::make_shared<Exchange>(std::move(s), body)->Begin();
      Accept();
    });
  }

  Body body;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::thread thread;
};

util::StatusOr<std::unique_ptr<MetricsEndpoint>> MetricsEndpoint::Start(const ListenAddress& where,
                                                                        Body body) {
  auto impl = std::make_unique<Impl>(std::move(body));
  error_code ec;
  const auto address = asio::ip::make_address(where.host, ec);
  if (ec) return util::Status::InvalidInput(where.Text() + ": not an IP address");
  const tcp::endpoint at(address, where.port);
  auto fail = [&](const char* what) {
    return util::Status::IOError("cannot " + std::string(what) + " " + where.Text() + ": " +
                                 ec.message());
  };
  if (impl->acceptor.open(at.protocol(), ec); ec) return fail("listen on");
#ifndef _WIN32
  // A restart must not wait for the last run's connections to time out.
  impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (impl->acceptor.bind(at, ec); ec) return fail("listen on");
  if (impl->acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) {
    return fail("listen on");
  }
  impl->Accept();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<MetricsEndpoint>(new MetricsEndpoint(std::move(impl)));
}

MetricsEndpoint::MetricsEndpoint(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MetricsEndpoint::~MetricsEndpoint() {
  impl_->io.stop();
  impl_->thread.join();
}

}  // namespace app
