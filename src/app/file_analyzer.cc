#include "app/file_analyzer.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "app/exit_status.h"
#include "app/run_observers.h"
#include "app/time_window.h"
#include "gnss/analyzer.h"
#include "input/open_source.h"
#include "input/source_loop.h"
#include "logging/logger.h"
#include "util/platform.h"
#include "util/sprintf.h"
#include "util/stop_flag.h"
#include "util/time.h"

namespace app {

namespace {

using util::WriteStderr;  // a line of its own: report lines name their source line

std::string SignalName(int sig) {
  if (sig == SIGINT) return "SIGINT";
  if (sig == SIGTERM) return "SIGTERM";
#ifdef SIGHUP
  if (sig == SIGHUP) return "SIGHUP";
#endif
  return "signal " + std::to_string(sig);
}

// The analyzer of a run: messages dated from -rtcm-start (else from the clock at
// the start: the GPS week), report lines kept inside the time window, -decode-all.
std::unique_ptr<gnss::GnssRtcmAnalyzer> NewAnalyzer(const RunConfig& config) {
  auto ana = gnss::NewGnssRtcmAnalyzer("");
  ana->StartT = config.rtcm_start.value_or(util::Time::Now());
  ana->DecodeAllMsm = config.decodeAll;
  ana->OnPrint = TimeWindow(*ana, config.show_start, config.show_end);
  return ana;
}

// How far the reading got when an interrupt stopped it: the status alone does not say it.
void SayInterrupted(const gnss::GnssRtcmAnalyzer& ana, int sig) {
  WriteStderr(util::Sprintf("%srtcmscope: interrupted by %s after %d bytes and %d frames\n",
                            util::ThreadStreamTag(), SignalName(sig), ana.rtcmRaw.BytesIn(),
                            ana.rtcmRaw.FramesOut()));
}

}  // namespace

// The report's lines from here on name their line in this file (the read error,
// the elapsed time). Reports are compared byte for byte across versions, so
// these lines keep their places.
int doFileAnalyzer(const RunConfig& config, const OutputFiles& outputs) {
  auto ana = NewAnalyzer(config);
  RunObservers observers(config, outputs, *ana);
  if (!observers.MetricsListening()) return kExitOptionError;
  const auto start = std::chrono::steady_clock::now();
  util::StatusOr<std::unique_ptr<input::ByteSource>> source =
      input::OpenSource(config.input, input::NoticeToStderr, observers.LinkHook());
  input::PumpResult rr;
  rr.error = source.status().message();
  // An interrupt ends the reading between reads, every frame taken reported whole; where
  // a stream was cut, what came before ends as an input would: no frame mixes connections.
  if (source.ok()) {
    rr = input::Pump(
        *source.value(),
        [&](std::span<const uint8_t> b) {
          observers.BeforeArrival(b.size());
          ana->InputBuf(b);
          observers.AfterArrival(b.size());
        },
        [&]() { ana->EndOfInput(); }, observers.TickHook());
  }
  if (util::StopSignal() == util::kStopOutputGone) {
    // The lost report lines give the status; there is no signal to name.
    ana->StopInput();
    observers.Finish();
    return 0;
  }
  if (util::StopRequested()) {
    const int sig = util::StopSignal();
    SayInterrupted(*ana, sig);
    ana->StopInput();
    observers.Finish();  // the summary of what was read
    return 128 + sig;
  }
  ana->EndOfInput();
  observers.Finish();
  if (!rr.error.empty()) {
    // A URL is named without its password.
    const std::string name = source.ok() ? source.value()->Name() : config.input.input.Shown();
    logging::AppLogger().Errf("cannot read %s: %s (%d bytes analysed)", name, rr.error, rr.count);
    // Whatever log.xml routes, the user must see why the run failed.
    WriteStderr(util::Sprintf("%srtcmscope: cannot read %s: %s (%d bytes analysed)\n",
                              util::ThreadStreamTag(), name, rr.error, rr.count));
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  logging::AppLogger().InfoTypef("", "time consume:%.2f(s)", elapsed);
  return rr.error.empty() ? observers.CheckStatus() : kExitInputError;
}

}  // namespace app
