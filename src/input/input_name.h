// What the command line names as the input, classified once: a file, standard
// input, a stream URL, or the request for an NTRIP caster's table of streams.
#pragma once

#include <string>
#include <string_view>

#include "input/stream_url.h"
#include "util/status.h"

namespace input {

struct InputName {
  enum class Kind { kFile, kStdin, kStream, kCasterTable };

  Kind kind = Kind::kFile;
  std::string path;  // kFile: the path as given
  StreamUrl url;     // kStream and kCasterTable: the parsed URL

  static InputName File(std::string path);
  static InputName Stdin();

  bool IsNetwork() const { return kind == Kind::kStream || kind == Kind::kCasterTable; }
  // The input as a line may name it: a URL without its password.
  std::string Shown() const;
};

// "-" is standard input; tcp:// and ntrip:// (any case) a network input, whose
// URL must parse (the failure's text names no password); ntrip://host[:port]/
// asks for the caster's table; anything else a file path. Empty is not an input.
util::StatusOr<InputName> ClassifyInput(std::string_view text);

}  // namespace input
