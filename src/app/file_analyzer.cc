#include "app/file_analyzer.h"

#include <chrono>
#include <cstdio>

#include "app/live_input.h"
#include "app/time_window.h"
#include "gnss/analyzer.h"
#include "input/open_source.h"
#include "input/source_loop.h"
#include "input/stream_url.h"
#include "logging/logger.h"
#include "util/time.h"

namespace app {

namespace {

// A time option that matches no form counts as not given; say so, since silence
// hid typos.
util::Time ParseTimeOption(const char* name, const std::string& text, const util::Time& def) {
  bool matched = false;
  const util::Time t = util::TryStrToTime(text, def, &matched);
  if (!text.empty() && !matched) {
    std::fprintf(stderr,
                 "warning: -%s \"%s\" matches no accepted time form and is ignored; "
                 "accepted forms: %s\n",
                 name, text.c_str(), util::kTimeForms);
  }
  return t;
}

}  // namespace

int doFileAnalyzer(const Options& opts) {
  const util::Time filterstart = ParseTimeOption("show-start", opts.show_start, util::Time::Zero());
  const util::Time filterend = ParseTimeOption("show-end", opts.show_end, util::Time::Zero());
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = ParseTimeOption("rtcm-start", opts.rtcm_start, util::Time::Now());
  ana->OnPrint = TimeWindow(*ana, filterstart, filterend);

  const auto start = std::chrono::steady_clock::now();
  auto [source, open_error] = input::OpenSource(LiveInput(opts), input::NoticeToStderr);
  input::PumpResult rr;
  rr.error = open_error;
  if (source) {
    rr = input::Pump(
        *source, [&](std::span<const uint8_t> b) { ana->InputBuf(b); },
        [&]() { ana->rtcmRaw.Reset(); });  // no frame mixes bytes from before and after a cut
  }
  if (!rr.error.empty()) {
    const std::string name = source ? source->Name() : ShownInput(opts.rtcmfile);
    logging::AppLogger().Errf("cannot read %s: %s (%d bytes analysed)", name, rr.error, rr.count);
    if (input::IsNetworkUrl(opts.rtcmfile)) {
      input::NoticeToStderr("rtcmscope: cannot read " + name + ": " + rr.error);
    }
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  logging::AppLogger().InfoTypef("", "time consume:%.2f(s)", elapsed);
  return rr.error.empty() ? 0 : 1;
}

}  // namespace app
