// Log records are made on every logging call and die on the worker's side; a
// pool keeps them, and the grown capacity of their texts, for reuse.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "logging/logger.h"

namespace logging {

// A record to fill, from a pool: its texts keep their capacity from earlier use,
// and it goes back to the pool when the last holder lets go.
std::shared_ptr<LogRecord> NewPooledLogRecord();

// Long texts (over a pooled record's kept room) keep their storage in a small
// stash instead of freeing it: the thread that makes lines and the thread that
// retires records would otherwise allocate and free the same blocks, and each
// free of the other thread's block takes the allocator's lock from under it.
// Gives `s` a kept buffer of at least `room` characters when one is idle
// (its text is lost); otherwise leaves `s` as it is.
void TakeRoomyBuffer(std::string& s, size_t room);
// Room a text must need before it is worth a kept buffer.
constexpr size_t kRoomyText = 1024;

}  // namespace logging
