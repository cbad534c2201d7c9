// Records per second into log files through the per-type file writer and its
// scheduler, next to the console writer into /dev/null as a baseline, plus the
// pieces of a post: capturing where it came from and the bare scheduler.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "logging/console_writer.h"
#include "logging/safe_logger.h"
#include "logging/type_file_writer.h"
#include "task/multi_group_task.h"

namespace {

constexpr int kRecords = 20000;
constexpr const char* kPattern = "[%D %T] [%L] %M (%s)\r\n";

// A typical report line.
std::vector<logging::LogRecordPtr> Records(int types) {
  std::vector<logging::LogRecordPtr> out;
  out.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    auto r = std::make_shared<logging::LogRecord>();
    r->Level = logging::kLevelInfo;
    r->Created = logging::NowLocalFast();
    r->Source = "gnss::GnssRtcmAnalyzer::doPrint:23";
    r->Typestr = types == 1 ? "" : "t" + std::to_string(i % types);
    r->Msg =
        "msgid:1077, t:2020-11-28 23:50:18, between:190698091.16, sats:9, sigs:4, cells:31, n=" +
        std::to_string(i);
    out.push_back(std::move(r));
  }
  return out;
}

std::string ScratchDir() {
  char tmpl[] = "/tmp/rtcmscope-bench-XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// Each iteration starts on an empty directory; clearing it is not timed.
void EmptyDirUntimed(benchmark::State& st, const std::string& dir) {
  st.PauseTiming();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  st.ResumeTiming();
}

// args: types, cache size, diagnostics switch.
void BM_FileWriter(benchmark::State& st) {
  const int types = static_cast<int>(st.range(0));
  const auto recs = Records(types);
  task::DebugLevel.store(static_cast<int>(st.range(2)));
  const std::string dir = ScratchDir();
  for (auto _ : st) {
    auto w = logging::NewLoggerTypeFileWriter(dir + "/bench.log");
    w->SetMsgFormat(kPattern);
    w->ConfigFileCacheSize(st.range(1));
    w->ConfigMaxFileSize(1 << 20);
    for (const auto& r : recs) w->LogWrite(r);
    w->Close();  // every record is in its file when this returns
    EmptyDirUntimed(st, dir);
  }
  std::filesystem::remove_all(dir);
  task::DebugLevel.store(0);
  st.SetItemsProcessed(st.iterations() * kRecords);
}
BENCHMARK(BM_FileWriter)
    ->ArgNames({"types", "cache", "debug"})
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Args({1, 64 * 1024, 1})
    ->Args({1, 64 * 1024, 0})
    ->Args({4, 64 * 1024, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ConsoleWriterDevNull(benchmark::State& st) {
  const auto recs = Records(1);
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : st) {
    logging::LoggerConsoleWriter w(fd);
    w.SetMsgFormat(kPattern);
    for (const auto& r : recs) w.LogWrite(r);
    w.Close();
  }
  ::close(fd);
  st.SetItemsProcessed(st.iterations() * kRecords);
}
BENCHMARK(BM_ConsoleWriterDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

// The application's road: Infof on the caller's thread, the logger's worker,
// the file writer's scheduler, the file.
void BM_SafeLoggerToFile(benchmark::State& st) {
  task::DebugLevel.store(1);
  const std::string dir = ScratchDir();
  for (auto _ : st) {
    auto logger = logging::NewSafeLogger(1024, logging::OverflowPolicy::Block);
    auto w = logging::NewLoggerTypeFileWriter(dir + "/bench.log");
    w->SetMsgFormat(kPattern);
    w->ConfigMaxFileSize(1 << 20);
    logger->AddWriter(w);
    for (int i = 0; i < kRecords; ++i) {
      logger->Infof("msgid:%d, t:%s, between:%.2f, sats:%d, n=%d", 1077, "2020-11-28 23:50:18",
                    190698091.16, 9, i);
    }
    logger->Close();
    EmptyDirUntimed(st, dir);
  }
  std::filesystem::remove_all(dir);
  task::DebugLevel.store(0);
  st.SetItemsProcessed(st.iterations() * kRecords);
}
BENCHMARK(BM_SafeLoggerToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare scheduler: post and run records that do nothing.
void BM_SchedulerPostRun(benchmark::State& st) {
  task::DebugLevel.store(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    auto s = task::NewMultiGroupTask();
    s->Start();
    std::atomic<int> ran{0};
    for (int i = 0; i < kRecords; ++i) {
      (void)s->PostTaskWait("g", task::MultiGroupTask::MakeRec(
                                     [&ran](task::MultiGroupTaskRec&) { ran.fetch_add(1); }));
    }
    s->Stop();
    benchmark::DoNotOptimize(ran.load());
  }
  task::DebugLevel.store(0);
  st.SetItemsProcessed(st.iterations() * kRecords);
}
BENCHMARK(BM_SchedulerPostRun)
    ->ArgName("debug")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Capturing where a record was posted, against rendering that as text.
void BM_PostSiteCapture(benchmark::State& st) {
  task::PostSite site;
  for (auto _ : st) {
    site.Capture();
    benchmark::DoNotOptimize(site);
  }
}
BENCHMARK(BM_PostSiteCapture);

void BM_PostSiteText(benchmark::State& st) {
  task::PostSite site;
  site.Capture();
  for (auto _ : st) {
    std::string t = site.Text();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_PostSiteText)->Unit(benchmark::kMicrosecond);

}  // namespace
