// A network input that outlives its connections: a connection that drops or
// stays silent too long is replaced after growing pauses, and the caller hears
// of the cut so that no frame mixes bytes of two connections.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "input/byte_source.h"

namespace input {

// Pauses before reconnection attempts: `first`, then twice the last one, at most `max`.
class Backoff {
 public:
  Backoff(std::chrono::milliseconds first, std::chrono::milliseconds max);
  std::chrono::milliseconds Next();
  // After a connection that carried data: the next pause is `first` again.
  void Reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds max_;
  std::chrono::milliseconds next_;
};

// "1 s", "0.25 s".
std::string SecondsText(std::chrono::milliseconds d);

class ReconnectingSource : public ByteSource {
 public:
  struct Settings {
    // A connection that was waited on this long without a byte (of the answer
    // or the stream) counts as lost. Time spent elsewhere, say in a stalled
    // output, is not silence.
    std::chrono::milliseconds silence{30000};
    // False: a lost connection ends the input with an error instead.
    bool reconnect = true;
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds max_pause{60000};
    // Told true when a connection stands and false when it is lost.
    std::function<void(bool up)> on_link;
  };
  using Connector = std::function<std::unique_ptr<Connection>()>;
  using Notice = std::function<void(std::string_view line)>;

  // `connect` makes a new, not yet started connection for every attempt;
  // `notice` gets one line when the first connection stands, when one is lost
  // and for every reconnection attempt.
  ReconnectingSource(std::string name, Connector connect, Settings settings, Notice notice);

  // The first connection failing before it stood is an error (nothing to
  // reconnect to). A loss gives kBreak when bytes had come since the last
  // one, then kRetry during the pause. A loss by silence is only declared
  // after a read that waited on the connection and found nothing.
  ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) override;
  std::string Name() const override { return name_; }

 private:
  using Clock = std::chrono::steady_clock;

  ReadOutcome lost(const std::string& reason);
  void say(const std::string& text);

  std::string name_;
  Connector connect_;
  Settings settings_;
  Notice notice_;
  Backoff backoff_;
  std::unique_ptr<Connection> conn_;
  bool announced_ = false;         // the current connection's standing was said
  bool ever_established_ = false;  // some connection stood: losses are reconnected
  bool bytes_since_break_ = false;
  int attempt_ = 0;           // reconnection attempts since the last connection stood
  Clock::duration waited_{};  // on the connection since its last byte
  uint64_t received_ = 0;     // the connection's byte count at the last read
  Clock::time_point resume_at_{};
  std::string failed_;  // set once the input has failed for good
};

}  // namespace input
