#include "app/entry.h"

#include <chrono>
#include <exception>
#include <string>

#include "app/exit_status.h"
#include "app/file_analyzer.h"
#include "app/live_input.h"
#include "app/options.h"
#include "app/output_files.h"
#include "app/proj_conf.h"
#include "app/several_streams.h"
#include "app/stream_week.h"
#include "logging/console_writer.h"
#include "logging/logger.h"
#include "logging/output_failures.h"
#include "plugin/startup.h"
#include "util/platform.h"
#include "util/task_starts.h"

namespace app {

namespace {
constexpr std::chrono::seconds kDrainLimit{10};
constexpr std::chrono::seconds kTaskStartsLimit{5};

// The start-up makes the scheduler's workers in the background; a run as short
// as an option error could otherwise end while threads are still being made.
struct TaskStartsSettled {
  ~TaskStartsSettled() { util::WaitTaskStartsDone(kTaskStartsLimit); }
};

// The run itself; a fault escaping it is said and turned into a status, so the
// caller's shutdown still writes what was queued and closes the log files.
int RunGuarded(const RunConfig& config, const OutputFiles& outputs) {
  try {
    if (config.Several()) return RunSeveralStreams(config, outputs);
    return doFileAnalyzer(config, outputs);
  } catch (...) {
    util::WriteStderr("rtcmscope: fatal fault: " + FaultText(std::current_exception()) + "\n");
    return kExitFault;
  }
}
}  // namespace

int Main(int argc, char** argv) {
  // Before anything is opened: a log file must never become standard output.
  const unsigned closed = util::ReopenClosedStdStreams();
  const TaskStartsSettled settled;
  plugin::RunStartupRegistries();
  // Option errors end the process before any project step has run.
  const ParseOutcome parsed = ParseOptions(argc, argv);
  if (parsed.exit) return parsed.status;
  RunConfig config = parsed.config;
  // ntrip://host/* stands for the mountpoints of the caster's table.
  if (config.Several()) {
    auto streams = ExpandStreams(config);
    if (!streams.ok()) {
      util::WriteStderr("rtcmscope: " + streams.status().message() + "\n");
      return kExitInputError;
    }
    config.streams = std::move(streams).value();
    config.input.input = config.streams.front().name;
  }
  // A caster's table is a listing, not an analysis run.
  if (config.input.input.kind == input::InputName::Kind::kCasterTable) {
    return ListCasterTable(config);
  }
  // A path that cannot be written is an option error, found before the input is read.
  auto outputs = OutputFiles::Open(config);
  if (!outputs.ok()) {
    util::WriteStderr(OptionErrorText(outputs.status()));
    return kExitOptionError;
  }
  logging::SetStdoutClosedAtStart((closed & 2u) != 0);
  // JSON lines on standard output: the console report goes to standard error.
  if (const OutputPath* json = config.Output(kJsonOption); json && json->IsStdout()) {
    logging::SetConsoleFd(2);
  }
  util::InstallStopHandlers();
  InstallTerminateHandler();
  int status = 0;
  {
    ProjScope proj;
    // Each stream of several dates its own messages.
    status = RunGuarded(config.Several() ? config : WithAutoStart(config), outputs.value());
    // Give the asynchronous writers time to catch up, but no longer than needed.
    logging::AppLogger().WaitWritten(kDrainLimit);
  }
  util::StopHandlingDone();
  return FinalExitStatus(status, logging::ReportOutputLosses());
}

}  // namespace app
