// An NTRIP caster's table of streams: reading it, listing its mountpoints in
// columns, and fetching it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/stream_url.h"
#include "util/status.h"

namespace input {

// One STR record of the table (fields as the caster sent them, made printable).
struct CasterStream {
  std::string mountpoint;
  std::string identifier;
  std::string format;
  std::string format_details;
  std::string systems;
  std::string latitude;
  std::string longitude;
};

// The STR records of a table, in its order; other records are left out.
std::vector<CasterStream> ParseCasterTable(std::string_view text);

// One line per stream: mountpoint, format, systems, position, identifier and,
// last since it can be long, the format details; under a heading line.
std::string FormatCasterTable(const std::vector<CasterStream>& streams);

// "A, B, C" (at most `max` names, then how many more).
std::string MountpointList(const std::vector<CasterStream>& streams, size_t max = 40);

struct FetchedTable {
  std::string text;
  // Longer than NtripAnswer::kMaxBody: `text` ends with the last whole line
  // before that size.
  bool cut = false;
};

// Asks the caster of `url` for its table; gives up when it stays silent for
// `silence` or when a stop is requested (the failure's text names no password).
util::StatusOr<FetchedTable> FetchCasterTable(const StreamUrl& url,
                                              std::chrono::milliseconds silence);

}  // namespace input
