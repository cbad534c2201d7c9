// Where the analysis gets its bytes: a file, standard input, a growing file, a
// TCP port or an NTRIP caster, all read the same way. The frame assembler never
// learns which one it is.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace input {

enum class ReadStatus {
  kData,   // `size` bytes were written to the front of the buffer
  kRetry,  // nothing arrived in time; ask again
  kBreak,  // the stream was cut and restarted: what follows does not continue what came before
  kEnd,    // the input ended normally; nothing more will come
  kError,  // the input failed for good; `error` says why
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::kRetry;
  size_t size = 0;
  std::string error;

  static ReadOutcome Data(size_t n) { return {ReadStatus::kData, n, {}}; }
  static ReadOutcome Retry() { return {ReadStatus::kRetry, 0, {}}; }
  static ReadOutcome Break() { return {ReadStatus::kBreak, 0, {}}; }
  static ReadOutcome End() { return {ReadStatus::kEnd, 0, {}}; }
  static ReadOutcome Error(std::string text) { return {ReadStatus::kError, 0, std::move(text)}; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Hands over whatever has arrived, up to buf.size() bytes, never waiting to
  // fill the buffer; waits at most about `timeout` when nothing is there yet.
  // A caller stops at kEnd or kError.
  virtual ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) = 0;

  // The input as it may be shown to a user: a path, "-", or a URL without its
  // password.
  virtual std::string Name() const = 0;
};

// One connection to a network peer, as a reconnecting source sees it.
class Connection : public ByteSource {
 public:
  // The connection stands and the peer accepted it: stream bytes can come.
  virtual bool Established() const = 0;
  // How the peer answered, for a line to people.
  virtual std::string Form() const = 0;
  // Bytes received from the peer so far, the answer's included: any of them
  // ends a silence.
  virtual uint64_t Received() const { return 0; }
  // Once the peer refused and the rest of its answer is still awaited: the
  // refusal as a loss line names it; "" otherwise.
  virtual std::string Refusal() const { return {}; }
};

}  // namespace input
