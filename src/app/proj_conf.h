// Project start-up and shutdown around the entry routine.
#pragma once

#include <memory>

namespace app {

// Creates and installs the application logger, kept for DeferProj.
void StartProjWithoutFataLog();

// Shutdown: closes the fault file (restoring standard error) and the
// application logger, which first writes everything queued.
void DeferProj();

// Runs DeferProj when the scope ends, whichever way it ends.
class ProjScope {
 public:
  ProjScope();
  ~ProjScope();
  ProjScope(const ProjScope&) = delete;
  ProjScope& operator=(const ProjScope&) = delete;
};

}  // namespace app
