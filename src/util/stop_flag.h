// A process-wide request to stop, raised by an interrupt (SIGINT, SIGTERM, a
// console close) and read by whatever loop feeds the analysis. Reading and
// raising are async-signal-safe.
#pragma once

namespace util {

// Records the first request and its signal number; later requests keep the first.
void RequestStop(int signal_number);

// True once a stop was requested.
bool StopRequested();

// The signal number of the first request, 0 when none came.
int StopSignal();

// Forgets any request (tests run several runs in one process).
void ClearStopRequest();

}  // namespace util
