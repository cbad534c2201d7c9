#include "app/live_input.h"

#include <cstdlib>

#include "input/caster_table.h"
#include "input/stream_url.h"
#include "util/platform.h"

namespace app {

input::SourceOptions LiveInput(const Options& opts) {
  input::SourceOptions in;
  in.input = opts.rtcmfile;
  in.follow = opts.follow;
  in.silence = std::chrono::milliseconds(static_cast<int64_t>(opts.timeout_s * 1000 + 0.5));
  in.reconnect = !opts.no_reconnect;
  return in;
}

std::string ShownInput(const std::string& input) {
  if (!input::IsNetworkUrl(input)) return input;
  const auto [url, error] = input::ParseStreamUrl(input);
  return error.empty() ? url.shown : "the URL given";
}

int ListCasterTable(const Options& opts) {
  auto [url, error] = input::ParseStreamUrl(opts.rtcmfile);
  std::string table;
  if (error.empty()) {
    input::FillCredentials(url, std::getenv("NTRIP_USER"), std::getenv("NTRIP_PASSWORD"));
    std::tie(table, error) = input::FetchCasterTable(url, LiveInput(opts).silence);
  }
  if (!error.empty()) {
    input::NoticeToStderr("rtcmscope: cannot read " + ShownInput(opts.rtcmfile) + ": " + error);
    return 1;
  }
  (void)util::WriteAllFd(1, input::FormatCasterTable(input::ParseCasterTable(table)));
  return 0;
}

}  // namespace app
