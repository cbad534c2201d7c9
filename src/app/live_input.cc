#include "app/live_input.h"

#include <cstdlib>

#include "app/exit_status.h"
#include "input/caster_table.h"
#include "input/ntrip_answer.h"
#include "input/open_source.h"
#include "input/stream_url.h"
#include "util/platform.h"

namespace app {

namespace {

// A table cut at its size limit is listed as far as it came, and said so.
int PrintCasterTable(const RunConfig& config, const input::FetchedTable& table) {
  const size_t streams = input::WriteCasterTable(
      table.text, [](std::string_view piece) { (void)util::WriteAllFd(1, piece); });
  if (!table.cut) return kExitOk;
  input::NoticeToStderr("rtcmscope: " + config.input.input.Shown() +
                        ": the caster's table is longer than " +
                        std::to_string(input::NtripAnswer::kMaxBody >> 20) + " MB; only the " +
                        std::to_string(streams) + " streams before that are listed");
  return kExitInputError;
}

}  // namespace

int ListCasterTable(const RunConfig& config) {
  input::StreamUrl url = config.input.input.url;
  input::FillCredentials(url, std::getenv("NTRIP_USER"), std::getenv("NTRIP_PASSWORD"));
  if (url.IsTls() && config.input.net.tls_insecure) {
    input::NoticeToStderr(input::TlsInsecureWarning(url));
  }
  const auto table = input::FetchCasterTable(url, config.input.net, config.input.silence);
  if (table.ok()) return PrintCasterTable(config, table.value());
  input::NoticeToStderr("rtcmscope: cannot read " + config.input.input.Shown() + ": " +
                        table.status().message());
  return kExitInputError;
}

}  // namespace app
