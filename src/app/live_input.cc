#include "app/live_input.h"

#include <cstdlib>

#include "app/exit_status.h"
#include "input/caster_table.h"
#include "input/stream_url.h"
#include "util/platform.h"

namespace app {

int ListCasterTable(const RunConfig& config) {
  input::StreamUrl url = config.input.input.url;
  input::FillCredentials(url, std::getenv("NTRIP_USER"), std::getenv("NTRIP_PASSWORD"));
  auto [table, error] = input::FetchCasterTable(url, config.input.silence);
  if (!error.empty()) {
    input::NoticeToStderr("rtcmscope: cannot read " + config.input.input.Shown() + ": " + error);
    return kExitInputError;
  }
  (void)util::WriteAllFd(1, input::FormatCasterTable(input::ParseCasterTable(table)));
  return kExitOk;
}

}  // namespace app
