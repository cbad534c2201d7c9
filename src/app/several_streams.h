// A run of several inputs (-rtcmfile given more than once, -streams,
// ntrip://host/*): each input is a stream with its own frame search,
// analyzer, summary, quality state and reconnection, its lines marked with
// its label.
#pragma once

#include <string_view>
#include <vector>

#include "app/output_files.h"
#include "app/run_config.h"
#include "input/caster_table.h"
#include "util/status.h"

namespace app {

// -mount-filter's rule: `filter` appears, ignoring case, in the stream's
// format ("RTCM 3.2"), its format details ("1004(1),1005(10)") or its systems
// ("GPS+GLO+GAL"). An empty filter keeps every stream.
bool MountFilterKeeps(const input::CasterStream& stream, std::string_view filter);

// config.streams with each ntrip://host/* replaced by the mountpoints of that
// caster's table that -mount-filter keeps, labelled by mountpoint. Fails when a
// table cannot be fetched or no stream is left.
util::StatusOr<std::vector<StreamInput>> ExpandStreams(const RunConfig& config);

// Reads every stream of `config` (expanded): files one after another on this
// thread, live inputs (network, -follow, standard input) meanwhile on threads
// of their own, so that none waits for another. Returns the run's status:
// an interrupt's, else 2 when -metrics cannot listen, else 1 when any stream
// could not be read, else 4 when any stream failed a -check, else 0.
int RunSeveralStreams(const RunConfig& config, const OutputFiles& outputs);

}  // namespace app
