// One analysis run over one file.
#pragma once

#include "app/output_files.h"
#include "app/run_config.h"

namespace app {

// Analyses the input of `config`, writing to the already opened `outputs`, and
// logs the elapsed time. Returns the
// process exit status: 0 after a run, 1 when the file could not be opened or read
// (also said on standard error), 128 + signal number when an interrupt stopped
// the reading (standard error then says how far it got).
int doFileAnalyzer(const RunConfig& config, const OutputFiles& outputs);

}  // namespace app
