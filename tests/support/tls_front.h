// A TLS front before a plain caster, as casters behind a TLS terminator run:
// socat on a free loopback port, with certificates from an authority made for
// the test by the openssl command. POSIX only: the Windows build has no TLS.
#pragma once

#ifndef _WIN32

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/live_child.h"
#include "support/loopback_port.h"
#include "support/run_tool.h"
#include "support/sync.h"
#include "support/temp_path.h"

namespace testsupport {

// The full path of a program on PATH; empty when there is none.
inline std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const auto p = std::filesystem::path(dirs.substr(start, colon - start)) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
    start = colon + 1;
  }
  return std::string();
}

// An authority of its own and the server certificates it signs, in a
// temporary directory that goes with it.
class TestPki {
 public:
  TestPki() : openssl_(ProgramOnPath("openssl")), dir_(MakeTempDir("rtcmscope-pki")) {
    ok_ = !openssl_.empty() &&
          Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", Path("ca.key"), "-out", Path("ca.pem"), "-subj",
                   "/CN=rtcmscope test authority", "-days", "2"});
  }
  ~TestPki() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  bool ok() const { return ok_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Ca() const { return Path("ca.pem"); }

  // A key and certificate `name`.key / `name`.pem for the subject names `san`
  // ("IP:127.0.0.1,DNS:localhost"), valid for `days` from now (-1: expired a
  // day ago), signed by the authority or, when `self_signed`, by itself.
  bool Server(const std::string& name, const std::string& san, int days, bool self_signed = false) {
    const std::string key = Path(name + ".key");
    const std::string pem = Path(name + ".pem");
    const std::string ext = Path(name + ".ext");
    WriteFileBytes(ext, "subjectAltName=" + san + "\n");
    if (self_signed) {
      return Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", key, "-out", pem, "-subj", "/CN=" + name, "-days",
                      std::to_string(days), "-addext", "subjectAltName=" + san});
    }
    const std::string csr = Path(name + ".csr");
    return Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", csr, "-subj", "/CN=" + name}) &&
           Openssl({"x509", "-req", "-in", csr, "-CA", Ca(), "-CAkey", Path("ca.key"),
                    "-CAcreateserial", "-days", std::to_string(days), "-extfile", ext, "-out",
                    pem});
  }

 private:
  bool Openssl(const std::vector<std::string>& args) const {
    return RunProgram(openssl_, args).status == 0;
  }

  std::string openssl_;
  std::string dir_;
  bool ok_ = false;
};

// socat taking TLS on a free loopback port and passing the plain bytes on to
// `backend_port`. Runs under timeout(1), so that it ends by itself should the
// test die; ended with the object otherwise.
class TlsFront {
 public:
  TlsFront(const std::string& cert, const std::string& key, uint16_t backend_port) {
    const std::string timeout = ProgramOnPath("timeout");
    const std::string socat = ProgramOnPath("socat");
    if (timeout.empty() || socat.empty()) return;
    // The free port may be taken by another test before socat binds it: then
    // socat says so and ends, and another port is tried.
    for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
      stop();
      port_ = FreeLoopbackPort();
      socat_ = std::make_unique<LiveChild>(
          timeout,
          std::vector<std::string>{"300", socat,
                                   "OPENSSL-LISTEN:" + std::to_string(port_) +
                                       ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" + cert +
                                       ",key=" + key,
                                   "TCP:127.0.0.1:" + std::to_string(backend_port)},
          false);
      if (!socat_->started()) return;
      auto bindFailed = [&] { return socat_->Err().find("E bind") != std::string::npos; };
      WaitFor([&] { return bindFailed() || LoopbackPortTaken(port_); }, std::chrono::seconds(10));
      ready_ = !bindFailed() && LoopbackPortTaken(port_);
    }
  }
  ~TlsFront() { stop(); }
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // socat is there and listens.
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }
  std::string Err() const { return socat_ ? socat_->Err() : std::string(); }

 private:
  void stop() {
    if (!socat_) return;
    socat_->Interrupt(SIGTERM);  // timeout(1) hands it on to socat
    (void)socat_->Wait(std::chrono::seconds(10));
    socat_.reset();
  }

  std::unique_ptr<LiveChild> socat_;
  uint16_t port_ = 0;
  bool ready_ = false;
};

}  // namespace testsupport

#endif  // !_WIN32
