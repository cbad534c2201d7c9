// Fault capture for background tasks: a fault that escapes a task body is stopped
// at the task's boundary and written with its stack to a dump file under "log"
// in the working directory, so that it ends only that task, never the program.
// No exception ever leaves a thread started here.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "util/status.h"

namespace util {

using TaskFunc = std::function<void()>;

// Task bodies started by StartTaskFunc and the schedulers' runners are always
// wrapped in PanicHandler; nothing turns this off.
constexpr bool CatchTaskFaults = true;

// Starts `function` on a task of its own and returns at once. A fault escaping
// it goes to PanicHandler. False when the platform could not start a task.
bool StartTaskFunc(TaskFunc function);

// Runs `function`; a fault escaping it goes to PanicHandler. True iff it returned
// normally. For the task runners that loop over many bodies.
bool RunCatchingFaults(const TaskFunc& function);

// Records a stopped fault: a dump file "log/<program>-<pid>-<n>-<yyyymmdd>-dump.log"
// with the fault and its stack, and notices on standard output (on standard
// error when the file cannot be written). Does nothing for a null `fault`.
// Call it from the catch block that stopped the fault.
void PanicHandler(std::exception_ptr fault);

// Number of dumps made so far by this process.
int32_t DumpCount();

// The directory the dumps go to, relative to the working directory.
std::string DumpDirectory();

// Closes the fault file, if one is open, and gives standard error back.
void DeferFatalRec();

// Points the process's standard error at `fd`; a negative fd points it at the
// null device. On failure writes "Failed to redirect stderr to file: %v" as a
// standard-error line and ends the program with status 1.
void RedirectStderr(int fd);

// Makes the standard stream `stdfd` (0, 1 or 2) refer to `fd`; IOError with the system's text.
Status setStdHandle(int stdfd, int fd);

}  // namespace util
