#include "logging/safe_logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <condition_variable>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "logging/console_writer.h"
#include "util/fault.h"
#include "util/panic.h"

#include "support/sync.h"

namespace logging {
namespace {

using namespace std::chrono_literals;

// A writer that keeps what it gets; it can hold the worker at a gate, be slow,
// or fault on a given record.
class FakeWriter : public ILogWriter {
 public:
  void LogWrite(const LogRecordPtr& r) override {
    {
      std::unique_lock<std::mutex> lk(mu_);
      ++entered_;
      cv_.notify_all();
      cv_.wait(lk, [this] { return open_; });
      if (fault_at_ > 0 && entered_ == fault_at_) throw util::Fault("writer broke");
      got_.push_back(r);
    }
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
  }
  void Flush() override { ++flushes_; }
  void Close() override { ++closes_; }
  std::string Describe() const override { return "FakeWriter"; }

  void Shut() {
    std::lock_guard<std::mutex> lk(mu_);
    open_ = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lk(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void WaitEntered(int n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return entered_ >= n; });
  }
  void SetDelay(std::chrono::microseconds d) { delay_ = d; }
  void FaultAt(int n) { fault_at_ = n; }
  std::vector<LogRecordPtr> Got() {
    std::lock_guard<std::mutex> lk(mu_);
    return got_;
  }
  int Closes() const { return closes_.load(); }
  int Flushes() const { return flushes_.load(); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  int entered_ = 0;
  int fault_at_ = 0;
  std::chrono::microseconds delay_{0};
  std::vector<LogRecordPtr> got_;
  std::atomic<int> closes_{0};
  std::atomic<int> flushes_{0};
};

std::vector<std::string> Msgs(const std::vector<LogRecordPtr>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r->Msg);
  return out;
}

std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(std::to_string(i));
  return out;
}

// A steerable clock for the 120-s warning rule.
struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> ms = std::make_shared<std::atomic<int64_t>>(0);
  std::function<SafeLogger::SteadyTime()> Fn() const {
    auto p = ms;
    return [p] { return SafeLogger::SteadyTime(std::chrono::milliseconds(p->load()) + 1h); };
  }
  void Advance(int64_t d) { *ms += d; }
};

int CountWarnings(const std::string& err) {
  const std::regex line(
      R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]日志堆积\[(\d+)\]已经满了, 最大缓存数量\[(\d+)\], 压入日志将被忽略, 当前日志执行:[^,]+, 耗时:\d+ ms\n)");
  const auto begin = std::sregex_iterator(err.begin(), err.end(), line);
  return static_cast<int>(std::distance(begin, std::sregex_iterator()));
}

TEST(SafeLoggerTest, DropPolicyQueuesLimitThenWarnsOncePerPeriod) {
  auto logger = NewSafeLogger(1024);
  EXPECT_EQ(logger->Policy(), OverflowPolicy::Drop);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  FakeClock clock;
  logger->SetWarningClock(clock.Fn());

  w->Shut();
  logger->Infof("%d", 0);
  w->WaitEntered(1);  // the worker holds record 0; nothing else moves
  testing::internal::CaptureStderr();
  for (int i = 1; i <= 1024; ++i) logger->Infof("%d", i);
  EXPECT_EQ(logger->Queued(), 1024);
  EXPECT_EQ(logger->Dropped(), 0u);
  logger->Infof("dropped");
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountWarnings(first), 1) << first;
  EXPECT_THAT(first,
              ::testing::HasSubstr("日志堆积[1024]已经满了, 最大缓存数量[1024], 压入日志将被忽略, "
                                   "当前日志执行:FakeWriter, 耗时:"));
  EXPECT_EQ(logger->Dropped(), 1u);

  testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) logger->Infof("dropped");
  clock.Advance(120'000);  // exactly 120 s: not yet
  logger->Infof("dropped");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  clock.Advance(1);
  testing::internal::CaptureStderr();
  logger->Infof("dropped");
  logger->Infof("dropped");
  EXPECT_EQ(CountWarnings(testing::internal::GetCapturedStderr()), 1);
  EXPECT_EQ(logger->Dropped(), 54u);

  w->Open();
  logger->Close();
  EXPECT_EQ(Msgs(w->Got()), Numbered(0, 1025));
  EXPECT_EQ(w->Closes(), 1);
}

TEST(SafeLoggerTest, NoLimitNeverDrops) {
  auto logger = NewSafeLogger(0);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  w->Shut();
  logger->Infof("%d", 0);
  w->WaitEntered(1);
  for (int i = 1; i < 5000; ++i) logger->Infof("%d", i);
  EXPECT_EQ(logger->Dropped(), 0u);
  EXPECT_EQ(logger->Queued(), 4999);
  w->Open();
  logger->Close();
  EXPECT_EQ(Msgs(w->Got()), Numbered(0, 5000));
}

TEST(SafeLoggerTest, BlockPolicyLosesNothingWithASlowWriter) {
  auto logger = NewSafeLogger(16, OverflowPolicy::Block);
  auto w = std::make_shared<FakeWriter>();
  w->SetDelay(20us);
  logger->AddWriter(w);
  constexpr int kProducers = 3, kEach = 1500;
  testing::internal::CaptureStderr();
  std::vector<std::thread> ts;
  for (int p = 0; p < kProducers; ++p) {
    ts.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) logger->InfoTypef(std::to_string(p), "%d", i);
    });
  }
  for (auto& t : ts) t.join();
  logger->Close();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(logger->Dropped(), 0u);
  const auto got = w->Got();
  ASSERT_EQ(got.size(), static_cast<size_t>(kProducers * kEach));
  std::vector<int> next(kProducers, 0);
  for (const auto& r : got) {
    const int p = std::stoi(r->Typestr);
    ASSERT_EQ(r->Msg, std::to_string(next[p])) << "producer " << p;
    ++next[p];
  }
}

TEST(SafeLoggerTest, CloseDrainsClosesWritersOnceAndReturns) {
  auto logger = NewSafeLogger(1024);
  auto w1 = std::make_shared<FakeWriter>();
  auto w2 = std::make_shared<FakeWriter>();
  logger->AddWriter(w1);
  logger->AddWriter(w2);
  w1->Shut();
  for (int i = 0; i < 300; ++i) logger->Infof("%d", i);
  w1->WaitEntered(1);
  std::thread closer([&] { logger->Close(); });
  std::this_thread::sleep_for(5ms);
  w1->Open();
  closer.join();
  EXPECT_FALSE(logger->WorkerRunning());
  EXPECT_EQ(Msgs(w1->Got()), Numbered(0, 300));
  EXPECT_EQ(Msgs(w2->Got()), Numbered(0, 300));
  EXPECT_EQ(w1->Closes(), 1);
  EXPECT_EQ(w2->Closes(), 1);
  logger->Close();  // a second Close returns at once
  EXPECT_EQ(w1->Closes(), 1);
  EXPECT_TRUE(logger->WaitWritten(0ms));
}

TEST(SafeLoggerTest, AfterCloseABlockingCallerDropsInsteadOfWaiting) {
  auto logger = NewSafeLogger(8, OverflowPolicy::Block);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  logger->Infof("before");
  logger->Close();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) logger->Infof("after %d", i);  // must not hang
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountWarnings(err), 1) << err;
  EXPECT_EQ(logger->Queued(), 8);
  EXPECT_EQ(logger->Dropped(), 92u);
  EXPECT_EQ(Msgs(w->Got()), std::vector<std::string>{"before"});
  EXPECT_FALSE(logger->WaitWritten(1s));  // queued after Close: never written
}

// The worker's fault goes to a dump under "log": run in a scratch directory.
class SafeLoggerFaultTest : public ::testing::Test {
 protected:
  testsupport::InScratchDir scratch_{"rtcmscope-sl"};
};

TEST_F(SafeLoggerFaultTest, WriterFaultEndsWorkerAndCallersStopWaiting) {
  const int dumps = util::DumpCount();
  auto logger = NewSafeLogger(8, OverflowPolicy::Block);
  // A buffering writer before the faulting one: what it holds must still go out.
  const int fd = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
  ASSERT_GE(fd, 0);
  auto console = std::make_shared<LoggerConsoleWriter>(fd);
  console->SetMsgFormat("%M\n");
  logger->AddWriter(console);
  auto w = std::make_shared<FakeWriter>();
  w->FaultAt(3);
  logger->AddWriter(w);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) logger->Infof("%d", i);  // must not hang
  ASSERT_TRUE(testsupport::WaitFor([&] { return !logger->WorkerRunning(); }));
  EXPECT_FALSE(logger->WaitWritten(1s));
  logger->Close();  // returns: the worker is gone
  // The stack reaches the dump file after the notices reached standard output.
  const size_t header = std::string("writer broke\r\n========\r\n").size();
  auto dump_grown = [&] {
    if (util::DumpCount() == dumps || !std::filesystem::exists("log")) return false;
    for (const auto& f : std::filesystem::directory_iterator("log")) {
      if (f.file_size() > header) return true;
    }
    return false;
  };
  ASSERT_TRUE(testsupport::WaitFor(dump_grown));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::HasSubstr("has error\nwriter broke\n"));
  EXPECT_GE(CountWarnings(err), 1) << err;
  EXPECT_GT(logger->Dropped(), 0u);
  EXPECT_EQ(Msgs(w->Got()), Numbered(0, 2));
  // The worker ends, but it closes every writer first, so no buffer is lost.
  EXPECT_EQ(w->Closes(), 1);
  console.reset();
  ::close(fd);
  std::ifstream in("console.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(written, ::testing::StartsWith("0\n1\n2\n"));
}

TEST(SafeLoggerTest, ConcurrentOverflowWarnsOnce) {
  auto logger = NewSafeLogger(4);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  w->Shut();
  logger->Infof("held");
  w->WaitEntered(1);
  testing::internal::CaptureStderr();
  std::vector<std::thread> ts;
  for (int p = 0; p < 4; ++p) {
    ts.emplace_back([&] {
      for (int i = 0; i < 500; ++i) logger->Infof("%d", i);
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(CountWarnings(testing::internal::GetCapturedStderr()), 1);
  // The count check and the append are separate steps: a few extra may slip in.
  EXPECT_GE(logger->Queued(), 4);
  EXPECT_LE(logger->Queued(), 8);
  EXPECT_EQ(logger->Dropped() + static_cast<uint64_t>(logger->Queued()), 2000u);
  w->Open();
  logger->Close();
}

TEST(SafeLoggerTest, WaitWrittenWaitsForEverythingQueuedBefore) {
  auto logger = NewSafeLogger(0);
  auto w = std::make_shared<FakeWriter>();
  w->SetDelay(50us);
  logger->AddWriter(w);
  for (int i = 0; i < 300; ++i) logger->Infof("%d", i);
  EXPECT_TRUE(logger->WaitWritten(60s));
  EXPECT_EQ(w->Got().size(), 300u);
  EXPECT_GE(w->Flushes(), 1);
  w->Shut();
  logger->Infof("stuck");
  EXPECT_FALSE(logger->WaitWritten(20ms));
  w->Open();
  EXPECT_TRUE(logger->WaitWritten(60s));
  logger->Close();
}

TEST(SafeLoggerTest, MessagesLevelsAndTypes) {
  auto logger = NewSafeLogger(0);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  logger->Infof("50%% done");
  logger->Infof("%d%% done", 50);
  logger->Err(1, 2);
  logger->Err(1, "x");
  logger->InfoTypef("rtcm", "t %s", "v");
  logger->WarnTypef("rtcm", "w");
  logger->Errf("e %v", 1.5);
  logger->Close();
  const auto got = w->Got();
  ASSERT_EQ(got.size(), 7u);
  struct Want {
    const char* msg;
    LogLevel level;
    const char* type;
  } want[] = {{"50%% done", 4, ""}, {"50% done", 4, ""}, {"1 2", 6, ""},  {"1x", 6, ""},
              {"t v", 4, "rtcm"},   {"w", 5, "rtcm"},    {"e 1.5", 6, ""}};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i]->Msg, want[i].msg) << i;
    EXPECT_EQ(got[i]->Level, want[i].level) << i;
    EXPECT_EQ(got[i]->Typestr, want[i].type) << i;
    EXPECT_TRUE(got[i]->Buf.empty());
  }
}

// A tail that notes which thread made it.
class NoteTail : public DeferredText {
 public:
  NoteTail(int n, std::thread::id* maker) : n_(n), maker_(maker) {}
  void AppendTo(std::string& out) const override {
    out += "+" + std::to_string(n_);
    *maker_ = std::this_thread::get_id();
  }

 private:
  int n_;
  std::thread::id* maker_;
};

TEST(SafeLoggerTest, TailsArriveWholeAndInOrderWhicheverThreadMakesThem) {
  // Limit 8: a caller makes the tail itself once more than 4 records wait.
  auto logger = NewSafeLogger(8, OverflowPolicy::Block);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  w->Shut();
  logger->Infof("0");
  w->WaitEntered(1);  // the worker holds record 0 and takes no more
  std::thread::id makers[9];
  for (int i = 1; i <= 8; ++i) {
    std::string head = std::to_string(i);
    logger->InfoText(head, DeferredTextPtr(new NoteTail(i, &makers[i])));
    EXPECT_TRUE(head.empty());
  }
  w->Open();
  logger->Close();
  std::vector<std::string> want = {"0"};
  for (int i = 1; i <= 8; ++i) want.push_back(std::to_string(i) + "+" + std::to_string(i));
  EXPECT_EQ(Msgs(w->Got()), want);
  const auto me = std::this_thread::get_id();
  for (int i = 1; i <= 8; ++i) {
    // Records 1..4 found at most 4 waiting; the worker made their tails.
    EXPECT_EQ(makers[i] == me, i > 4) << i;
  }
}

// A tail of a given text that says how long it is.
class TextTail : public DeferredText {
 public:
  explicit TextTail(std::string text) : text_(std::move(text)) {}
  void AppendTo(std::string& out) const override { out += text_; }
  size_t SizeHint() const override { return text_.size(); }

 private:
  std::string text_;
};

// Keeps the texts only, so that records go back to the pool (and long texts'
// buffers to their stash) while the test still logs.
class TextWriter : public ILogWriter {
 public:
  void LogWrite(const LogRecordPtr& r) override {
    std::lock_guard<std::mutex> lk(mu_);
    got_.push_back(r->Msg);
  }
  void Close() override {}
  std::vector<std::string> Got() {
    std::lock_guard<std::mutex> lk(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> got_;
};

// Short lines are copied, long ones handed over, and a long tail gets its room
// from reused buffers: every text arrives whole and in order, and the caller's
// buffer comes back empty each time.
TEST(SafeLoggerTest, LongAndShortLinesWithAndWithoutTailsArriveWhole) {
  auto logger = NewSafeLogger(16, OverflowPolicy::Block);
  auto w = std::make_shared<TextWriter>();
  logger->AddWriter(w);
  const size_t heads[] = {10, 1000, 2000};
  const size_t tails[] = {0, 5, 1500};
  std::vector<std::string> want;
  std::string head;
  for (int i = 0; i < 300; ++i) {
    const std::string h = std::to_string(i) + std::string(heads[i % 3], 'h');
    const size_t tailLen = tails[(i / 3) % 3];
    head = h;
    if (tailLen == 0) {
      logger->InfoText(head);
      want.push_back(h);
    } else {
      const std::string t(tailLen, 't');
      logger->InfoText(head, DeferredTextPtr(new TextTail(t)));
      want.push_back(h + t);
    }
    EXPECT_TRUE(head.empty()) << i;
  }
  logger->Close();
  EXPECT_EQ(w->Got(), want);
}

int g_helper_line = 0;
void LogFromHelper(ILogger& l) {
  g_helper_line = __LINE__ + 1;
  l.Infof("from helper");
}

TEST(SafeLoggerTest, SourceNamesTheCaller) {
  auto logger = NewSafeLogger(0);
  auto w = std::make_shared<FakeWriter>();
  logger->AddWriter(w);
  LogFromHelper(*logger);
  ILogger& iface = *logger;
  const int line = __LINE__ + 1;
  iface.Err("via interface");
  logger->Close();
  const auto got = w->Got();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->Source, "logging::{anonymous}::LogFromHelper:" + std::to_string(g_helper_line));
  EXPECT_EQ(got[1]->Source,
            "logging::{anonymous}::SafeLoggerTest_SourceNamesTheCaller_Test::TestBody:" +
                std::to_string(line));
}

}  // namespace
}  // namespace logging
