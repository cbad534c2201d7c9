// Log records are made on every logging call and die on the worker's side; a
// pool keeps them, and the grown capacity of their texts, for reuse.
#pragma once

#include <memory>

#include "logging/logger.h"

namespace logging {

// A record to fill, from a pool: its texts keep their capacity from earlier use,
// and it goes back to the pool when the last holder lets go.
std::shared_ptr<LogRecord> NewPooledLogRecord();

}  // namespace logging
