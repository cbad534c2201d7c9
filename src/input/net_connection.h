// One connection to a TCP port or to an NTRIP caster, plain or over TLS:
// resolve the host, connect, check the caster's certificate, send the NTRIP
// request and read the answer, then hand over the stream. All of it happens
// inside Read, on the caller's thread, so nothing runs between two calls.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "input/byte_source.h"
#include "input/gga.h"
#include "input/stream_url.h"

namespace input {

// How connections are made, beyond what the URL says.
struct NetSettings {
  // ntrips://: a PEM file of the authorities trusted in place of the system's
  // store; empty: the system's store.
  std::string tls_ca;
  // ntrips://: no check of the certificate or the host name at all.
  bool tls_insecure = false;
  // NTRIP: a GGA sentence of this position goes with the request and again
  // every `gga_every` while the connection lasts.
  std::optional<GgaPosition> gga;
  std::chrono::milliseconds gga_every{10000};
};

class NetConnection : public Connection {
 public:
  explicit NetConnection(StreamUrl url, NetSettings settings = {});
  ~NetConnection() override;
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // Stream bytes as they come. kEnd: the peer closed the stream, or (a table
  // request) the table is complete in Table(). kError: the host, the connection
  // or the caster's answer failed; the text names no password.
  ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) override;
  std::string Name() const override;

  // True once the TCP connection stands and, for NTRIP, the caster accepted the request.
  bool Established() const override;
  // "TCP", "Ntrip/2.0, chunked", "Ntrip/1.0" ...
  std::string Form() const override;
  uint64_t Received() const override;
  // A refusal whose body (the caster's table, perhaps) is still coming.
  std::string Refusal() const override;
  // A table request, after kEnd: the caster's table as it sent it.
  const std::string& Table() const;
  // As Table(), moved out: the connection has no more use for it.
  std::string TakeTable();
  // The table was longer than NtripAnswer::kMaxBody and Table() holds its start.
  bool TableCut() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace input
