// The listing of an NTRIP caster's streams, asked for with ntrip://host[:port]/.
#pragma once

#include "app/run_config.h"

namespace app {

// Prints the streams of the caster that `config` names in columns on standard
// output. The exit status: 0, or 1 with an error line on standard error.
int ListCasterTable(const RunConfig& config);

}  // namespace app
