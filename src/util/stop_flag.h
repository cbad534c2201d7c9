// A process-wide request to stop, raised by an interrupt (SIGINT, SIGTERM, a
// console close) and read by whatever loop feeds the analysis. Reading and
// raising are async-signal-safe.
#pragma once

namespace util {

// What a stop carries instead of a signal number when the report's reader is
// gone (a broken pipe, with SIGPIPE ignored): the run ends as the default
// action of SIGPIPE would end it, but in order.
inline constexpr int kStopOutputGone = 1000;

// Records the first request and its signal number; later requests keep the first.
void RequestStop(int signal_number);

// True once a stop was requested.
bool StopRequested();

// The signal number of the first request, 0 when none came.
int StopSignal();

// Forgets any request (tests run several runs in one process).
void ClearStopRequest();

}  // namespace util
