#include "app/live_input.h"

#include <cstdlib>

#include "input/caster_table.h"
#include "input/ntrip_answer.h"
#include "input/stream_url.h"
#include "util/platform.h"

namespace app {

namespace {

// A table cut at its size limit is listed as far as it came, and said so.
int PrintCasterTable(const input::StreamUrl& url, const input::FetchedTable& table) {
  const size_t streams = input::WriteCasterTable(
      table.text, [](std::string_view piece) { (void)util::WriteAllFd(1, piece); });
  if (!table.cut) return 0;
  input::NoticeToStderr("rtcmscope: " + url.shown + ": the caster's table is longer than " +
                        std::to_string(input::NtripAnswer::kMaxBody >> 20) + " MB; only the " +
                        std::to_string(streams) + " streams before that are listed");
  return 1;
}

}  // namespace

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
  if (error.empty()) {
    input::FillCredentials(url, std::getenv("NTRIP_USER"), std::getenv("NTRIP_PASSWORD"));
    const auto table = input::FetchCasterTable(url, LiveInput(opts).silence);
    if (table.ok()) return PrintCasterTable(url, table.value());
    error = table.status().message();
  }
  input::NoticeToStderr("rtcmscope: cannot read " + ShownInput(opts.rtcmfile) + ": " + error);
  return 1;
}

}  // namespace app
