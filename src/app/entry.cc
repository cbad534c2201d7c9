#include "app/entry.h"

#include <chrono>

#include "app/file_analyzer.h"
#include "app/options.h"
#include "logging/logger.h"

namespace app {

namespace {
constexpr std::chrono::seconds kDrainLimit{10};
}  // namespace

int Main(int argc, char** argv) {
  const ParseOutcome parsed = ParseOptions(argc, argv);
  if (parsed.exit) return parsed.status;
  const int status = doFileAnalyzer(parsed.options);
  // Give the asynchronous writers time to catch up, but no longer than needed.
  logging::AppLogger().WaitWritten(kDrainLimit);
  return status;
}

}  // namespace app
