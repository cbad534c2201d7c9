// A caster on the loopback address that serves recorded bytes by script, for
// what a real caster will not do on demand: chunk boundaries inside frames, a
// refusal, a table instead of a stream, a connection dropped mid-frame, silence.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// What the caster does on one connection.
struct CasterScript {
  bool wait_request =
      true;            // read a request up to its empty line first (false: a plain TCP server)
  std::string answer;  // sent at once (after the request)
  std::vector<std::string> pieces;  // then these, one every `gap`
  std::chrono::milliseconds gap{0};
  bool hold = false;  // at the end keep the connection open and silent instead of closing it
  // Not empty: the request must be followed by an NMEA GGA sentence with a
  // valid checksum and this position ("4807.03800,N,01131.00000,E"), or the
  // caster answers 400 and closes; later sentences are read and kept too.
  std::string want_gga;
};

// The checksum of an NMEA sentence "$...*HH\r\n" holds.
inline bool NmeaChecksumHolds(const std::string& s) {
  const size_t star = s.find('*');
  if (s.empty() || s[0] != '$' || star == std::string::npos || s.size() != star + 5) return false;
  unsigned sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  char want[8];
  std::snprintf(want, sizeof want, "%02X\r\n", sum);
  return s.substr(star + 1) == want;
}

// A GGA sentence's position fields, latitude to longitude's hemisphere.
inline std::string GgaPositionFields(const std::string& s) {
  size_t from = 0;
  for (int i = 0; i < 2 && from != std::string::npos; ++i) from = s.find(',', from + 1);
  size_t to = from;
  for (int i = 0; i < 4 && to != std::string::npos; ++i) to = s.find(',', to + 1);
  if (from == std::string::npos || to == std::string::npos) return std::string();
  return s.substr(from + 1, to - from - 1);
}

// A recorded byte stream in pieces of `size` bytes.
inline std::vector<std::string> Pieces(const std::string& bytes, size_t size) {
  std::vector<std::string> out;
  for (size_t i = 0; i < bytes.size(); i += size) out.push_back(bytes.substr(i, size));
  return out;
}

class TestCaster {
 public:
  // Connection i follows scripts[i], or the last script once they run out.
  explicit TestCaster(std::vector<CasterScript> scripts)
      : scripts_(std::move(scripts)),
        acceptor_(io_,
                  boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~TestCaster() {
    io_.stop();
    thread_.join();
    held_.clear();
  }
  // A caster of many mountpoints: a request follows the script of the
  // mountpoint it asks for ("" for the table), the others `scripts`.
  TestCaster(std::vector<CasterScript> scripts, std::map<std::string, CasterScript> by_mount)
      : TestCaster(std::move(scripts)) {
    std::lock_guard<std::mutex> lk(mu_);
    by_mount_ = std::move(by_mount);
  }
  TestCaster(const TestCaster&) = delete;
  TestCaster& operator=(const TestCaster&) = delete;

  uint16_t port() const { return port_; }
  // ntrip://[userinfo@]127.0.0.1:port/mount
  std::string Url(const std::string& mount, const std::string& userinfo = "") const {
    return "ntrip://" + (userinfo.empty() ? "" : userinfo + "@") +
           "127.0.0.1:" + std::to_string(port_) + "/" + mount;
  }
  std::string TcpUrl() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

  // The requests received so far, in order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lk(mu_);
    return requests_;
  }
  // The NMEA lines received after requests, in order.
  std::vector<std::string> Ggas() const {
    std::lock_guard<std::mutex> lk(mu_);
    return ggas_;
  }
  int Connections() const {
    std::lock_guard<std::mutex> lk(mu_);
    return connections_;
  }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    Session(TestCaster& c, boost::asio::ip::tcp::socket s, CasterScript sc)
        : caster(c), socket(std::move(s)), script(std::move(sc)), timer(socket.get_executor()) {}

    void Begin() {
      if (!script.wait_request) return Send(script.answer, 0);
      auto self = shared_from_this();
      boost::asio::async_read_until(
          socket, request, "\r\n\r\n", [this, self](const boost::system::error_code& ec, size_t n) {
            if (ec) return;
            const auto data = request.data();
            std::string text(boost::asio::buffers_begin(data),
                             boost::asio::buffers_begin(data) + n);
            {
              std::lock_guard<std::mutex> lk(caster.mu_);
              caster.requests_.push_back(text);
              const size_t sp = text.find(' ', 5);
              if (text.rfind("GET /", 0) == 0 && sp != std::string::npos) {
                const auto it = caster.by_mount_.find(text.substr(5, sp - 5));
                if (it != caster.by_mount_.end()) script = it->second;
              }
            }
            request.consume(n);
            if (!script.want_gga.empty()) return ReadGga(true);
            Send(script.answer, 0);
          });
    }
    // Reads one NMEA line; the first decides whether the stream is served.
    void ReadGga(bool first) {
      auto self = shared_from_this();
      boost::asio::async_read_until(
          socket, request, "\r\n",
          [this, self, first](const boost::system::error_code& ec, size_t n) {
            if (ec) return;
            const auto data = request.data();
            std::string line(boost::asio::buffers_begin(data),
                             boost::asio::buffers_begin(data) + n);
            request.consume(n);
            {
              std::lock_guard<std::mutex> lk(caster.mu_);
              caster.ggas_.push_back(line);
            }
            const bool good = line.rfind("$GPGGA,", 0) == 0 && NmeaChecksumHolds(line) &&
                              GgaPositionFields(line) == script.want_gga;
            if (first && !good) {
              script.pieces.clear();
              script.hold = false;
              return Send("HTTP/1.1 400 Bad Request\r\n\r\n", 0);
            }
            if (first) Send(script.answer, 0);
            ReadGga(false);
          });
    }
    // Sends `bytes`, then piece `next` after the gap.
    void Send(const std::string& bytes, size_t next) {
      auto self = shared_from_this();
      out = bytes;
      boost::asio::async_write(
          socket, boost::asio::buffer(out),
          [this, self, next](const boost::system::error_code& ec, size_t) {
            if (ec) return;
            if (next >= script.pieces.size()) return Finish();
            timer.expires_after(next == 0 && script.answer.empty() ? std::chrono::milliseconds(0)
                                                                   : script.gap);
            timer.async_wait([this, self, next](const boost::system::error_code& e) {
              if (!e) Send(script.pieces[next], next + 1);
            });
          });
    }
    void Finish() {
      if (script.hold) {
        std::lock_guard<std::mutex> lk(caster.mu_);
        caster.held_.push_back(shared_from_this());
        return;
      }
      boost::system::error_code ignored;
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }

    TestCaster& caster;
    boost::asio::ip::tcp::socket socket;
    CasterScript script;
    boost::asio::steady_timer timer;
    boost::asio::streambuf request;
    std::string out;
  };

  void Accept() {
    acceptor_.async_accept(
        [this](const boost::system::error_code& ec, boost::asio::ip::tcp::socket s) {
          if (ec) return;
          CasterScript script;
          {
            std::lock_guard<std::mutex> lk(mu_);
            const size_t i = std::min(static_cast<size_t>(connections_), scripts_.size() - 1);
            script = scripts_[i];
            ++connections_;
          }
          std::make_shared<Session>(*this, std::move(s), std::move(script))->Begin();
          Accept();
        });
  }

  std::vector<CasterScript> scripts_;
  std::map<std::string, CasterScript> by_mount_;  // under mu_
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::vector<std::string> ggas_;
  std::vector<std::shared_ptr<Session>> held_;
  int connections_ = 0;
};

}  // namespace testsupport
