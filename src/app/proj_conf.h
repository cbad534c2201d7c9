// Project start-up and shutdown around the entry routine: the application
// logger is installed first and closed last.
#pragma once

#include <chrono>

namespace app {

// Creates the application logger, installs it in AppLogger and keeps it for
// DeferProj. Opens no fault file.
void StartProjWithoutFataLog();

// The whole start-up step: the schedulers' diagnostics switch, then the
// application logger.
void StartProj();

// Waits, at most `max`, until the application logger has written everything
// queued so far. True iff it has (also when there is no application logger).
bool WaitProjLogWritten(std::chrono::milliseconds max);

// Closes the fault file, if any, then the application logger, which first
// writes everything queued before the call. Records it could not hand to its
// writers count as lost report lines (see output_failures.h).
void DeferProj();

// Runs the start-up step now and DeferProj when the scope ends, whichever way
// it ends.
class ProjScope {
 public:
  ProjScope() { StartProj(); }
  ~ProjScope() { DeferProj(); }
  ProjScope(const ProjScope&) = delete;
  ProjScope& operator=(const ProjScope&) = delete;
};

}  // namespace app
