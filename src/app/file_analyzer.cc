#include "app/file_analyzer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "app/live_input.h"
#include "app/run_observers.h"
#include "app/time_window.h"
#include "gnss/analyzer.h"
#include "input/open_source.h"
#include "input/source_loop.h"
#include "input/stream_url.h"
#include "logging/logger.h"
#include "util/platform.h"
#include "util/sprintf.h"
#include "util/stop_flag.h"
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

using util::WriteStderr;  // a line of its own: report lines name their source line

std::string SignalName(int sig) {
  if (sig == SIGINT) return "SIGINT";
  if (sig == SIGTERM) return "SIGTERM";
#ifdef SIGHUP
  if (sig == SIGHUP) return "SIGHUP";
#endif
  return "signal " + std::to_string(sig);
}

}  // namespace

int doFileAnalyzer(const Options& opts) {
  const util::Time filterstart = ParseTimeOption("show-start", opts.show_start, util::Time::Zero());
  const util::Time filterend = ParseTimeOption("show-end", opts.show_end, util::Time::Zero());
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = ParseTimeOption("rtcm-start", opts.rtcm_start, util::Time::Now());
  ana->OnPrint = TimeWindow(*ana, filterstart, filterend);
  RunObservers observers(opts, *ana, filterstart, filterend);

  const auto start = std::chrono::steady_clock::now();
  auto [source, open_error] = input::OpenSource(LiveInput(opts), input::NoticeToStderr);
  input::PumpResult rr;
  rr.error = open_error;
  // An interrupt ends the reading between reads: every frame taken is reported whole.
  // Where a stream was cut, what came before ends as an input would: no frame
  // mixes bytes of two connections.
  if (source) {
    const bool live = opts.follow || opts.rtcmfile == "-" || input::IsNetworkUrl(opts.rtcmfile);
    rr = input::Pump(
        *source,
        [&](std::span<const uint8_t> b) {
          ana->InputBuf(b);
          if (live) observers.AfterArrival();
        },
        [&]() { ana->EndOfInput(); });
  }
  if (util::StopSignal() == util::kStopOutputGone) {
    // The lost report lines give the status; there is no signal to name.
    ana->StopInput();
    observers.Finish();
    return 0;
  }
  if (util::StopRequested()) {
    const int sig = util::StopSignal();
    WriteStderr(util::Sprintf("rtcmscope: interrupted by %s after %d bytes and %d frames\n",
                              SignalName(sig), ana->rtcmRaw.BytesIn(), ana->rtcmRaw.FramesOut()));
    ana->StopInput();
    observers.Finish();  // the summary of what was read
    return 128 + sig;
  }
  ana->EndOfInput();
  observers.Finish();
  if (!rr.error.empty()) {
    // A URL is named without its password.
    const std::string name = source ? source->Name() : ShownInput(opts.rtcmfile);
    logging::AppLogger().Errf("cannot read %s: %s (%d bytes analysed)", name, rr.error, rr.count);
    // Whatever log.xml routes, the user must see why the run failed.
    WriteStderr(util::Sprintf("rtcmscope: cannot read %s: %s (%d bytes analysed)\n", name, rr.error,
                              rr.count));
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  logging::AppLogger().InfoTypef("", "time consume:%.2f(s)", elapsed);
  return rr.error.empty() ? 0 : 1;
}

}  // namespace app
