#include "input/net_connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#ifdef RTCMSCOPE_TLS
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ssl.hpp>
#endif

#include "input/caster_table.h"
#include "input/ntrip_answer.h"
#include "input/ntrip_request.h"

namespace input {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct NetConnection::Impl {
  enum class Phase { kNew, kOpening, kStreaming, kEnded, kFailed };

  Impl(StreamUrl u, NetSettings s)
      : url(std::move(u)), settings(std::move(s)), resolver(io), socket(io) {
    if (url.IsNtrip()) answer = std::make_unique<NtripAnswer>(url.mountpoint.empty());
  }
  ~Impl() {
    error_code ignored;
#ifdef RTCMSCOPE_TLS
    tls.reset();
#endif
    socket.close(ignored);
    WipeRequest();
  }

  void Start() {
    phase = Phase::kOpening;
    resolver.async_resolve(url.host, std::to_string(url.port),
                           [this](const error_code& ec, const tcp::resolver::results_type& found) {
                             OnResolved(ec, found);
                           });
  }

  void OnResolved(const error_code& ec, const tcp::resolver::results_type& found) {
    if (ec) return Fail("cannot resolve " + PrintableText(url.host) + ": " + ec.message());
    asio::async_connect(socket, found,
                        [this](const error_code& e, const tcp::endpoint&) { OnConnected(e); });
  }

  void OnConnected(const error_code& ec) {
    if (ec) return Fail("cannot connect to " + url.HostPort() + ": " + ec.message());
#ifdef RTCMSCOPE_TLS
    if (url.IsTls()) return StartTls();
#endif
    OnSecured();
  }

  // The connection stands, and over TLS the caster has shown who it is.
  void OnSecured() {
    if (!answer) {
      established = true;
      phase = Phase::kStreaming;
      ReadMore();
      return;
    }
    request = NtripRequest(url);
    // Right behind the request: a network caster may wait for it before it answers.
    if (settings.gga) request += NextGga();
    Write(asio::buffer(request), [this](const error_code& e, size_t) {
      WipeRequest();
      if (e) return Fail("cannot send the request to " + url.HostPort() + ": " + e.message());
      request_sent = true;
      ReadMore();
    });
  }

  std::string NextGga() {
    next_gga = std::chrono::steady_clock::now() + settings.gga_every;
    return GgaSentence(*settings.gga, std::chrono::system_clock::now());
  }

  bool GgaDue() const {
    return settings.gga && request_sent && !sending_gga &&
           (phase == Phase::kOpening || phase == Phase::kStreaming) &&
           std::chrono::steady_clock::now() >= next_gga;
  }

  void SendGga() {
    gga_out = NextGga();
    sending_gga = true;
    Write(asio::buffer(gga_out), [this](const error_code& e, size_t) {
      sending_gga = false;
      if (e && phase != Phase::kFailed && phase != Phase::kEnded) {
        Fail("cannot send the GGA sentence to " + url.HostPort() + ": " + e.message());
      }
    });
  }

  template <class Handler>
  void Write(asio::const_buffer bytes, Handler&& done) {
#ifdef RTCMSCOPE_TLS
    if (tls) return asio::async_write(*tls, bytes, std::forward<Handler>(done));
#endif
    asio::async_write(socket, bytes, std::forward<Handler>(done));
  }

  void ReadMore() {
    reading = true;
    auto done = [this](const error_code& ec, size_t n) {
      reading = false;
      OnRead(ec, n);
    };
#ifdef RTCMSCOPE_TLS
    if (tls) return tls->async_read_some(asio::buffer(in), done);
#endif
    socket.async_read_some(asio::buffer(in), done);
  }

#ifdef RTCMSCOPE_TLS
  void StartTls() {
    namespace ssl = asio::ssl;
    tls_context = std::make_unique<ssl::context>(ssl::context::tls_client);
    tls_context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3);
    if (settings.tls_insecure) {
      tls_context->set_verify_mode(ssl::verify_none);
    } else {
      error_code ec;
      tls_context->set_verify_mode(ssl::verify_peer);
      if (settings.tls_ca.empty()) {
        tls_context->set_default_verify_paths(ec);
      } else {
        tls_context->load_verify_file(settings.tls_ca, ec);
      }
      if (ec) {
        return Fail("cannot load the trusted certificates" +
                    (settings.tls_ca.empty() ? std::string() : " of " + settings.tls_ca) + ": " +
                    ec.message());
      }
    }
    tls = std::make_unique<ssl::stream<tcp::socket&>>(socket, *tls_context);
    SSL* ssl_handle = tls->native_handle();
    error_code not_ip;
    (void)asio::ip::make_address(url.host, not_ip);
    const bool ip = !not_ip;
    // Server name indication is for names only.
    if (!ip) SSL_set_tlsext_host_name(ssl_handle, url.host.c_str());
    if (!settings.tls_insecure) {
      // OpenSSL matches the name during the chain check, so that every refusal
      // comes through the one callback below with its reason.
      X509_VERIFY_PARAM* param = SSL_get0_param(ssl_handle);
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (ip) {
        X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str());
      } else {
        X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0);
      }
      tls->set_verify_callback([this](bool preverified, ssl::verify_context& vc) {
        if (!preverified && certificate_refusal.empty()) {
          certificate_refusal = CertificateRefusal(X509_STORE_CTX_get_error(vc.native_handle()));
        }
        return preverified;
      });
    }
    tls->async_handshake(ssl::stream_base::client, [this](const error_code& e) {
      if (!e) return OnSecured();
      if (!certificate_refusal.empty()) return Fail(certificate_refusal);
      Fail("the TLS handshake with " + url.HostPort() + " failed: " + e.message());
    });
  }

  std::string CertificateRefusal(long code) const {
    const std::string whose = "the TLS certificate of " + url.HostPort();
    switch (code) {
      case X509_V_ERR_CERT_HAS_EXPIRED:
        return whose + " has expired";
      case X509_V_ERR_CERT_NOT_YET_VALID:
        return whose + " is not valid yet";
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return whose + " is not for " + PrintableText(url.host) + " (host name check failed)";
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return whose + " is signed by no trusted authority (" +
               X509_verify_cert_error_string(code) + "); -tls-ca FILE trusts a private one";
      default:
        return whose + " was refused: " + X509_verify_cert_error_string(code);
    }
  }
#endif

  // A TLS peer that closes without saying so ends its stream all the same:
  // casters rarely say goodbye.
  static bool IsEnd(const error_code& ec) {
#ifdef RTCMSCOPE_TLS
    if (ec == asio::ssl::error::stream_truncated) return true;
#endif
    return ec == asio::error::eof;
  }

  void OnRead(const error_code& ec, size_t n) {
    received += n;
    if (n > 0) {
      const std::span<const uint8_t> got(in.data(), n);
      if (answer) {
        answer->Feed(got, ready);
        CheckAnswer();
      } else {
        ready.insert(ready.end(), got.begin(), got.end());
      }
    }
    if (ec) {
      if (phase == Phase::kFailed || phase == Phase::kEnded) return;
      if (!IsEnd(ec)) return Fail(ec.message());
      if (answer) {
        const bool unanswered = answer->kind() == NtripAnswer::Kind::kPending;
        answer->Eof();
        // A status line alone still names the answer.
        if (unanswered && answer->kind() == NtripAnswer::Kind::kMalformed)
          return Fail(ClosedUnanswered());
        CheckAnswer();
      }
      if (phase == Phase::kOpening) {
        Fail("the caster closed the connection before its answer was complete");
      } else if (phase == Phase::kStreaming) {
        phase = Phase::kEnded;
      }
      return;
    }
    const bool waiting_answer = phase == Phase::kOpening;
    const bool nothing_to_hand = phase == Phase::kStreaming && Pending() == 0;
    if (waiting_answer || nothing_to_hand) ReadMore();
  }

  // Acts on what the caster's answer has become so far.
  void CheckAnswer() {
    if (phase == Phase::kFailed || phase == Phase::kEnded) return;
    switch (answer->kind()) {
      case NtripAnswer::Kind::kPending:
        return;
      case NtripAnswer::Kind::kMalformed:
        return Fail(answer->error());
      case NtripAnswer::Kind::kStream:
        established = true;
        if (phase == Phase::kOpening) phase = Phase::kStreaming;
        if (answer->Complete()) {
          if (!answer->error().empty()) return Fail(answer->error());
          phase = Phase::kEnded;
        }
        return;
      case NtripAnswer::Kind::kTable:
        if (!answer->Complete()) return;
        if (url.mountpoint.empty()) {
          phase = Phase::kEnded;
          return;
        }
        return Fail(NotOffered(""));
      case NtripAnswer::Kind::kRefused:
        if (answer->status() == 401) return Fail(Unauthorized());
        // A body of known length may list what the caster offers: worth its wait.
        if (!answer->Complete() && answer->BodyDelimited()) return;
        if (answer->Complete() && !ParseCasterTable(answer->body()).empty() &&
            !url.mountpoint.empty()) {
          return Fail(NotOffered(StatusText()));
        }
        return Fail(Refused());
    }
  }

  std::string Refused() const { return "the caster answered " + StatusText(); }

  std::string ClosedUnanswered() const {
    if (received > 0) return "the caster closed the connection in the middle of its answer";
    if (url.user.empty() && url.password.empty()) {
      return "the caster closed the connection without an answer";
    }
    return "the caster closed the connection without an answer (some casters do so on wrong "
           "credentials)";
  }

  std::string StatusText() const {
    return std::to_string(answer->status()) +
           (answer->reason().empty() ? "" : " " + answer->reason());
  }

  std::string Unauthorized() const {
    if (url.user.empty() && url.password.empty()) {
      return "the caster wants credentials (" + StatusText() +
             "): give them in the URL or in NTRIP_USER and NTRIP_PASSWORD";
    }
    return "the caster refused the credentials (" + StatusText() + ")";
  }

  std::string NotOffered(const std::string& status) const {
    const auto streams = ParseCasterTable(answer->body());
    std::string text = "the caster does not offer mountpoint " + PrintableText(url.mountpoint);
    if (!status.empty()) text += " (" + status + ")";
    text += streams.empty() ? "; its table lists no streams"
                            : "; it offers: " + MountpointList(streams);
    return text;
  }

  void Fail(std::string why) {
    if (phase == Phase::kFailed) return;
    phase = Phase::kFailed;
    error = std::move(why);
    error_code ignored;
    socket.close(ignored);
  }

  // The request carries the credentials: no copy outlives its sending.
  void WipeRequest() {
    std::fill(request.begin(), request.end(), '\0');
    request.clear();
  }

  size_t Pending() const { return ready.size() - ready_at; }

  // Moves waiting stream bytes to `buf`.
  size_t Hand(std::span<uint8_t> buf) {
    const size_t n = std::min(buf.size(), Pending());
    std::memcpy(buf.data(), ready.data() + ready_at, n);
    ready_at += n;
    if (ready_at == ready.size()) {
      ready.clear();
      ready_at = 0;
    }
    return n;
  }

  std::optional<ReadOutcome> Settled(std::span<uint8_t> buf) {
    if (Pending() > 0) return ReadOutcome::Data(Hand(buf));
    if (phase == Phase::kFailed) return ReadOutcome::Error(error);
    if (phase == Phase::kEnded) return ReadOutcome::End();
    return std::nullopt;
  }

  StreamUrl url;
  NetSettings settings;
  asio::io_context io;  // before the objects that use it, so that it goes last
  tcp::resolver resolver;
  tcp::socket socket;
#ifdef RTCMSCOPE_TLS
  std::unique_ptr<asio::ssl::context> tls_context;
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;  // over `socket`
  std::string certificate_refusal;                       // the first check that failed
#endif
  std::unique_ptr<NtripAnswer> answer;
  std::string request;
  bool request_sent = false;
  std::string gga_out;  // the sentence being sent
  bool sending_gga = false;
  std::chrono::steady_clock::time_point next_gga{};
  Phase phase = Phase::kNew;
  bool established = false;
  bool reading = false;
  uint64_t received = 0;
  std::string error;
  std::array<uint8_t, 4096> in{};
  std::vector<uint8_t> ready;  // stream bytes not yet handed over
  size_t ready_at = 0;
};

NetConnection::NetConnection(StreamUrl url, NetSettings settings)
    : impl_(std::make_unique<Impl>(std::move(url), std::move(settings))) {}

NetConnection::~NetConnection() = default;

ReadOutcome NetConnection::Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) {
  Impl& c = *impl_;
  if (c.phase == Impl::Phase::kNew) c.Start();
  if (c.GgaDue()) c.SendGga();
  if (auto r = c.Settled(buf)) return *r;
  if (c.phase == Impl::Phase::kStreaming && !c.reading) c.ReadMore();
  // Returns as soon as no operation is left: bytes to hand over, an answer, a failure.
  c.io.restart();
  c.io.run_for(timeout);
  if (auto r = c.Settled(buf)) return *r;
  return ReadOutcome::Retry();
}

std::string NetConnection::Name() const { return impl_->url.shown; }

bool NetConnection::Established() const { return impl_->established; }

std::string NetConnection::Form() const {
  const std::string form = impl_->answer ? impl_->answer->form() : std::string("TCP");
  return impl_->url.IsTls() ? form + ", TLS" : form;
}

std::string NetConnection::TakeTable() {
  return impl_->answer ? impl_->answer->TakeBody() : std::string();
}

bool NetConnection::TableCut() const { return impl_->answer && impl_->answer->BodyCut(); }

uint64_t NetConnection::Received() const { return impl_->received; }

std::string NetConnection::Refusal() const {
  const Impl& c = *impl_;
  if (!c.answer || c.answer->kind() != NtripAnswer::Kind::kRefused) return {};
  return c.Refused();
}

const std::string& NetConnection::Table() const {
  static const std::string kNone;
  return impl_->answer ? impl_->answer->body() : kNone;
}

}  // namespace input
