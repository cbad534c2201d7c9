// An NTRIP caster's table of streams: reading it, listing its mountpoints in
// columns, and fetching it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/gga.h"
#include "input/net_connection.h"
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

// Calls `visit` with each STR record of the table, in its order; other records
// are left out. One record lives at a time, whatever the size of the table.
void ForEachCasterStream(std::string_view text,
                         const std::function<void(const CasterStream&)>& visit);

// The STR records of a table, in its order; other records are left out.
std::vector<CasterStream> ParseCasterTable(std::string_view text);

// One line per stream: mountpoint, format, systems, position, identifier and,
// last since it can be long, the format details; under a heading line.
std::string FormatCasterTable(const std::vector<CasterStream>& streams);

// As FormatCasterTable of the table's records, handed to `write` a piece at a
// time, so that no copy of the whole table is made. The number of streams.
size_t WriteCasterTable(std::string_view text, const std::function<void(std::string_view)>& write);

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
util::StatusOr<FetchedTable> FetchCasterTable(const StreamUrl& url, const NetSettings& settings,
                                              std::chrono::milliseconds silence);

}  // namespace input

namespace input {

// The position the caster's table gives the mountpoint of `url` (height 0),
// fetched from the caster; the failure says what was missing.
util::StatusOr<GgaPosition> MountpointPosition(const StreamUrl& url, const NetSettings& settings,
                                               std::chrono::milliseconds silence);

}  // namespace input
