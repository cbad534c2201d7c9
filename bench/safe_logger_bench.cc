// Throughput of the asynchronous logger: one producer, records per second through
// the whole pipe (build, queue, worker, writer), beside a synchronous baseline
// that formats and writes each line itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "logging/console_writer.h"
#include "logging/log_format.h"
#include "logging/safe_logger.h"
#include "util/sprintf.h"

namespace {

using logging::LoggerConsoleWriter;
using logging::NewSafeLogger;
using logging::OverflowPolicy;

constexpr int kBatch = 10000;
constexpr const char* kPattern = "[%D %T] [%L] %M (%s)\r\n";

class NullWriter : public logging::ILogWriter {
 public:
  void LogWrite(const logging::LogRecordPtr& r) override { benchmark::DoNotOptimize(r.get()); }
  void Close() override {}
};

// A typical report line: a few numbers and a text.
void LogBatch(logging::ILogger& l, int base) {
  for (int i = 0; i < kBatch; ++i) {
    l.Infof("[%d]MSM7 GPS tow=%d sats=%d sigs=%d %s", base + i, 345600000 + i, 12, 24,
            "G01 G03 G07");
  }
}

void RunPipe(benchmark::State& state, std::shared_ptr<logging::ILogWriter> writer,
             OverflowPolicy policy) {
  auto logger = NewSafeLogger(1024, policy);
  logger->AddWriter(std::move(writer));
  int base = 0;
  for (auto _ : state) {
    LogBatch(*logger, base);
    base += kBatch;
    if (!logger->WaitWritten(std::chrono::seconds(60))) state.SkipWithError("not written");
  }
  logger->Close();
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["dropped"] = static_cast<double>(logger->Dropped());
}

int DevNull() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

void BM_SafeLogger_ConsoleDevNull(benchmark::State& state) {
  auto w = std::make_shared<LoggerConsoleWriter>(DevNull());
  w->SetMsgFormat(kPattern);
  RunPipe(state, w, OverflowPolicy::Block);
}
BENCHMARK(BM_SafeLogger_ConsoleDevNull)->UseRealTime();

void BM_SafeLogger_NullWriter(benchmark::State& state) {
  RunPipe(state, std::make_shared<NullWriter>(), OverflowPolicy::Block);
}
BENCHMARK(BM_SafeLogger_NullWriter)->UseRealTime();

// The producer's side alone with the drop policy: what a logging call costs
// the analysis thread while the worker keeps up.
void BM_SafeLogger_NullWriterDrop(benchmark::State& state) {
  RunPipe(state, std::make_shared<NullWriter>(), OverflowPolicy::Drop);
}
BENCHMARK(BM_SafeLogger_NullWriterDrop)->UseRealTime();

// Baseline: the caller formats the message and the line and writes it itself,
// one write per line, as a synchronous logger would.
void BM_Baseline_SyncFormatAndWrite(benchmark::State& state) {
  logging::LogFormatter f(kPattern);
  std::string line;
  int base = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      logging::LogRecord r;
      r.Level = logging::kLevelInfo;
      r.Created = logging::NowLocalFast();
      r.Source = "bench::LogBatch:42";
      r.Msg = util::Sprintf("[%d]MSM7 GPS tow=%d sats=%d sigs=%d %s", base + i, 345600000 + i, 12,
                            24, "G01 G03 G07");
      line.clear();
      f.Append(line, r);
      benchmark::DoNotOptimize(::write(DevNull(), line.data(), line.size()));
    }
    base += kBatch;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Baseline_SyncFormatAndWrite)->UseRealTime();

}  // namespace
