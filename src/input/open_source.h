// From what the command line names to the source that reads it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "input/byte_source.h"
#include "input/input_name.h"
#include "input/net_connection.h"
#include "util/status.h"

namespace input {

struct SourceOptions {
  InputName input;
  bool follow = false;  // a regular file: keep reading as it grows
  std::chrono::milliseconds silence{30000};
  bool reconnect = true;
  std::chrono::milliseconds first_pause{1000};
  std::chrono::milliseconds max_pause{60000};
  NetSettings net;  // TLS and what is sent to a caster
  // net.gga from the caster's table: the position it gives the mountpoint.
  bool gga_auto = false;
};

using Notice = std::function<void(std::string_view line)>;

// Writes the line and a line end to standard error at once.
void NoticeToStderr(std::string_view line);

// The warning on standard error for each connection made with -tls-insecure.
std::string TlsInsecureWarning(const StreamUrl& url);

// The source for `opts.input`, or the reason it cannot be read (a file's open
// error; with gga_auto, a caster's table that gives the mountpoint no
// position). Network sources take credentials missing from the URL
// from NTRIP_USER and NTRIP_PASSWORD. A caster's table is not a source.
// `on_link`, when set, hears a network input's connection stand (true) and
// get lost (false).
util::StatusOr<std::unique_ptr<ByteSource>> OpenSource(const SourceOptions& opts, Notice notice,
                                                       std::function<void(bool up)> on_link = {});

}  // namespace input
