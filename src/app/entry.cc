#include "app/entry.h"

#include <chrono>
#include <exception>

#include "app/file_analyzer.h"
#include "app/live_input.h"
#include "app/options.h"
#include "app/proj_conf.h"
#include "input/open_source.h"
#include "logging/logger.h"
#include "plugin/startup.h"

namespace app {

namespace {
constexpr std::chrono::seconds kDrainLimit{10};
}  // namespace

int Main(int argc, char** argv) {
  plugin::RunStartupRegistries();
  // Option errors end the process before any project step has run.
  const ParseOutcome parsed = ParseOptions(argc, argv);
  if (parsed.exit) return parsed.status;
  if (input::IsCasterTableRequest(parsed.options.rtcmfile)) return ListCasterTable(parsed.options);
  ProjScope proj;
  const int status = doFileAnalyzer(parsed.options);
  // Give the asynchronous writers time to catch up, but no longer than needed.
  logging::AppLogger().WaitWritten(kDrainLimit);
  return status;
}

}  // namespace app
