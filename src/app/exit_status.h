// The process's exit statuses and how a run's outcome becomes one.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace app {

constexpr int kExitOk = 0;
constexpr int kExitInputError = 1;   // the input cannot be opened or read
constexpr int kExitOptionError = 2;  // a bad command line
constexpr int kExitOutputLost = 3;   // the run completed, some report lines could not be written
constexpr int kExitCheckFailed = 4;  // the run completed, a threshold of -check failed
constexpr int kExitFault = 70;       // an internal fault ended the run
// An interrupt gives 128 + its signal number (130 SIGINT, 143 SIGTERM).

// The status of a run that ended with `runStatus` and lost `lostLines` report
// lines: an interrupt, a fault or an input error keeps its own status; a run
// that completed but lost lines gives kExitOutputLost.
int FinalExitStatus(int runStatus, uint64_t lostLines);

// The text of a fault: what() of a standard exception, else a generic text.
std::string FaultText(std::exception_ptr fault);

// Makes std::terminate write the fault to standard error and run the project
// shutdown (queued records written, log files closed, at most a few seconds)
// before the process aborts.
void InstallTerminateHandler();

}  // namespace app
