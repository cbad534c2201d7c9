#include "logging/type_file_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>

#include <csignal>
#endif

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/output_failures.h"
#include "util/platform.h"
#include "util/sprintf.h"
#include "util/status.h"
#include "util/time.h"

#include "support/platform_text.h"
#include "support/sync.h"
#include "support/temp_path.h"

namespace logging {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using testsupport::WriteFileBytes;

size_t Lines(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

// A record made at a given local time (noon of 6 May 2024 unless said otherwise).
LogRecordPtr Rec(std::string msg, std::string type = "", LogLevel level = kLevelInfo,
                 util::Time when = util::Time::FromCivil(2024, 5, 6, 12, 0, 0)) {
  auto r = std::make_shared<LogRecord>();
  r->Msg = std::move(msg);
  r->Typestr = std::move(type);
  r->Level = level;
  r->Source = "lib/report.print:57";
  // The civil fields above are read as local time.
  const util::ZonedTime probe = util::ZonedTime::Local(when);
  r->Created = util::ZonedTime::Local(when.AddSeconds(-probe.utc_offset));
  return r;
}

class TypeFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("rtcmscope-tfw"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (fs::path(dir_) / name).generic_string(); }
  std::shared_ptr<LoggerTypeFileWriter> Writer(const std::string& name,
                                               const std::string& format = "%M\n") {
    auto w = NewLoggerTypeFileWriter(P(name));
    w->SetMsgFormat(format);
    return w;
  }
  std::string dir_;
};

TEST_F(TypeFileWriterTest, ConfiguredNameSplitsIntoPatternAndExtension) {
  struct Case {
    const char* name;
    const char* fmt;
    const char* ext;
  } cases[] = {
      {"log/app.log", "log/app", ".log"},
      {"log/app", "log/app", ""},
      {"logs.d/app", "logs.d/app", ""},
      {"log/%E.txt.log", "log/%E.txt", ".log"},
      {"app.", "app", "."},
  };
  for (const Case& c : cases) {
    LoggerTypeFileWriter w;
    w.ConfigFileFormat(c.name);
    EXPECT_EQ(w.FileNameFormat(), c.fmt) << c.name;
    EXPECT_EQ(w.FileExt(), c.ext) << c.name;
  }
}

TEST_F(TypeFileWriterTest, FileNamesFromTypeAndPattern) {
  struct Case {
    const char* configured;
    const char* type;
    const char* file;
  } cases[] = {
      {"a/app.log", "", "a/app.log"},
      {"a/app.log", "rtcm", "a/app-rtcm.log"},
      {"b/app", "", "b/app"},
      {"b/app", "rtcm", "b/app-rtcm"},
      {"c/%E.log", "", "c/20240506.log"},
      {"c/%E.log", "rtcm", "c/20240506-rtcm.log"},
      {"d/%e-%P.log", "x", "d/240506-x-x.log"},
  };
  for (const Case& c : cases) {
    auto w = Writer(c.configured);
    w->LogWrite(Rec(std::string("line of ") + c.type, c.type));
    w->Close();
    EXPECT_EQ(Read(P(c.file)), std::string("line of ") + c.type + "\n")
        << c.configured << " " << c.type;
  }
}

TEST_F(TypeFileWriterTest, TypesGoToTheirOwnFilesInArrivalOrder) {
  auto w = Writer("app.log");
  for (int i = 0; i < 3000; ++i)
    w->LogWrite(Rec(std::to_string(i), i % 3 == 0 ? "" : (i % 3 == 1 ? "a" : "b")));
  w->Close();
  for (const auto& [file, rest] : std::vector<std::pair<std::string, int>>{
           {"app.log", 0}, {"app-a.log", 1}, {"app-b.log", 2}}) {
    std::string want;
    for (int i = rest; i < 3000; i += 3) want += std::to_string(i) + "\n";
    EXPECT_EQ(Read(P(file)), want) << file;
  }
}

TEST_F(TypeFileWriterTest, SizeRotationClosesAfterTheLineThatReachesTheLimit) {
  auto w = Writer("app.log");
  w->ConfigMaxFileSize(1000);
  const std::string line(299, 'x');  // 300 bytes with its line feed
  for (int i = 0; i < 5; ++i) {
    std::string m = line;
    m[0] = static_cast<char>('0' + i);
    w->LogWrite(Rec(m));
  }
  w->Close();
  const std::string full = Read(P("app.log.1"));
  EXPECT_EQ(full.size(), 1200u);
  EXPECT_EQ(Lines(full), 4u);
  EXPECT_EQ(full[0], '0');
  const std::string cur = Read(P("app.log"));
  EXPECT_EQ(cur.size(), 300u);
  EXPECT_EQ(cur[0], '4');
  EXPECT_FALSE(fs::exists(P("app.log.2")));
}

TEST_F(TypeFileWriterTest, PreviousRunsFileBecomesTheFirstBackup) {
  WriteFileBytes(P("app.log"), "old run\n");
  WriteFileBytes(P("app.log.1"), "older run\n");
  auto w = Writer("app.log");
  w->LogWrite(Rec("this run"));
  w->Close();
  EXPECT_EQ(Read(P("app.log")), "this run\n");
  EXPECT_EQ(Read(P("app.log.1")), "old run\n");
  EXPECT_EQ(Read(P("app.log.2")), "older run\n");
}

TEST_F(TypeFileWriterTest, BackupsStopAtOneHundred) {
  WriteFileBytes(P("app.log"), "current\n");
  for (int n = 1; n <= 100; ++n)
    WriteFileBytes(P("app.log." + std::to_string(n)), std::to_string(n) + "\n");
  EXPECT_TRUE(CheckRotateFile(P("app.log")).ok());
  EXPECT_FALSE(fs::exists(P("app.log")));
  EXPECT_EQ(Read(P("app.log.1")), "current\n");
  for (int n = 2; n <= 100; ++n)
    EXPECT_EQ(Read(P("app.log." + std::to_string(n))), std::to_string(n - 1) + "\n");
  EXPECT_FALSE(fs::exists(P("app.log.101")));
  // Nothing there: nothing to do.
  EXPECT_TRUE(CheckRotateFile(P("none.log")).ok());
}

TEST_F(TypeFileWriterTest, RotationThroughTheWriterKeepsEveryLineOnce) {
  auto w = Writer("app.log");
  w->ConfigMaxFileSize(1000);
  std::string want;
  for (int i = 0; i < 400; ++i) {
    const std::string m = util::Sprintf("%08d", i);
    want += m + "\n";
    w->LogWrite(Rec(m));
  }
  w->Close();
  std::string got;
  for (int n = 100; n >= 1; --n) {
    const std::string f = P("app.log." + std::to_string(n));
    if (fs::exists(f)) got += Read(f);
  }
  got += Read(P("app.log"));
  EXPECT_EQ(got, want);
}

TEST_F(TypeFileWriterTest, NewDateInTheNameOpensANewFileWithItsOwnCount) {
  auto w = Writer("%E.log");
  w->ConfigMaxFileSize(1000);
  const std::string line(299, 'x');
  w->LogWrite(Rec(line, "", kLevelInfo, util::Time::FromCivil(2024, 5, 6, 23, 59, 58)));
  w->LogWrite(Rec(line, "", kLevelInfo, util::Time::FromCivil(2024, 5, 6, 23, 59, 59)));
  w->LogWrite(Rec(line, "", kLevelInfo, util::Time::FromCivil(2024, 5, 6, 23, 59, 59)));
  // 900 bytes in the old day's file; the new day's file starts at 0 and takes
  // two lines without a size rotation.
  w->LogWrite(Rec(line, "", kLevelInfo, util::Time::FromCivil(2024, 5, 7, 0, 0, 1)));
  w->LogWrite(Rec(line, "", kLevelInfo, util::Time::FromCivil(2024, 5, 7, 0, 0, 2)));
  w->Close();
  EXPECT_EQ(Read(P("20240506.log")).size(), 900u);
  EXPECT_EQ(Read(P("20240507.log")).size(), 600u);
  EXPECT_FALSE(fs::exists(P("20240507.log.1")));
  EXPECT_FALSE(fs::exists(P("20240506.log.1")));
}

// Said once per file and reason, however many records fail; every one is counted.
TEST_F(TypeFileWriterTest, UnwritableNameIsReportedOnceAndEveryRecordCounted) {
  WriteFileBytes(P("plain"), "a file, not a directory\n");
  const std::string longName(300, 'n');
  struct Case {
    std::string configured;
    std::string shown;  // the name pattern the message quotes
  } cases[] = {
      {P("plain/app.log"), P("plain/app")},
      {P(longName + ".log"), P(longName)},
  };
  for (const Case& c : cases) {
    ResetOutputFailures();
    auto w = NewLoggerTypeFileWriter(c.configured);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) w->LogWrite(Rec("lost"));
    w->Close();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string head = "FileLogWriter(\"" + c.shown + "\"): ";
    size_t n = 0;
    for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << err;
    EXPECT_EQ(LostReportLines(), 3u);
  }
  ResetOutputFailures();
}

TEST_F(TypeFileWriterTest, LevelFilterPassesOnlyMatchingRecords) {
  auto w = Writer("app.log", "%L %M\n");
  w->SetLvlFilter(kLevelWarn, kOpLe);
  for (LogLevel l = 0; l <= 7; ++l) w->LogWrite(Rec(std::to_string(l), "", l));
  w->Close();
  EXPECT_EQ(Read(P("app.log")), "LV0 0\nLV1 1\nDEBG 2\nTRAC 3\nINFO 4\nWARN 5\n");
}

TEST_F(TypeFileWriterTest, CloseWritesEveryPostedRecordFirst) {
  auto w = Writer("app.log");
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    want += std::to_string(i) + "\n";
    w->LogWrite(Rec(std::to_string(i)));
  }
  w->Close();
  EXPECT_EQ(Read(P("app.log")), want);
}

// Blocks a type's group on the writer's scheduler, so that its records pile up.
struct GroupBlock {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false;
  void Hold(LoggerTypeFileWriter& w, const std::string& type) {
    ASSERT_EQ(w.Scheduler().PostTaskArgs(w.GroupKey(type),
                                         [this](task::MultiGroupTaskRec&) {
                                           std::unique_lock<std::mutex> lk(mu);
                                           entered = true;
                                           cv.notify_all();
                                           cv.wait(lk, [this] { return open; });
                                         }),
              util::Status::OK());
    std::unique_lock<std::mutex> lk(mu);
    cv.wait(lk, [this] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> lk(mu);
    open = true;
    cv.notify_all();
  }
};

TEST_F(TypeFileWriterTest, FullGroupQueueMakesTheCallerWaitAndLosesNothing) {
  // A scheduler of its own, so that its counters are this writer's alone.
  auto sched = task::NewMultiGroupTask();
  sched->Start();
  auto w = NewLoggerTypeFileWriter(P("app.log"), sched);
  w->SetMsgFormat("%M\n");
  const std::string key = w->GroupKey("");
  GroupBlock block;
  block.Hold(*w, "");
  std::atomic<bool> done{false};
  std::string want;
  for (int i = 0; i < 6000; ++i) want += std::to_string(i) + "\n";
  testing::internal::CaptureStderr();
  std::thread writer([&] {
    for (int i = 0; i < 6000; ++i) w->LogWrite(Rec(std::to_string(i)));
    done.store(true);
  });
  // The caller stops at the queue's limit instead of dropping.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    return w->Scheduler().FindChannel(key) != nullptr &&
           w->Scheduler().FindChannel(key)->QueueSize() >= 4096;
  }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done.load());
  EXPECT_EQ(w->Scheduler().FindChannel(key)->QueueSize(), 4096);
  block.Release();
  writer.join();
  w->Close();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Read(P("app.log")), want);
  EXPECT_EQ(w->Scheduler().PushFailCnt(), 0);
  sched->Stop();
}

TEST_F(TypeFileWriterTest, RecordAfterCloseIsReportedNotSilentlyLost) {
  auto w = Writer("app.log");
  w->LogWrite(Rec("before"));
  w->Close();
  testing::internal::CaptureStderr();
  w->LogWrite(Rec("after"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "FileLogWriter(\"" + P("app") + "\"): [停止工作]不能压入任务\n");
  EXPECT_EQ(Read(P("app.log")), "before\n");
}

TEST_F(TypeFileWriterTest, BufferedWritesReachTheFileWhenTheBufferFillsOrOnClose) {
  auto sched = task::NewMultiGroupTask();
  sched->Start();
  auto w = NewLoggerTypeFileWriter(P("app.log"), sched);
  w->SetMsgFormat("%M\n");
  w->ConfigFileCacheSize(64 * 1024);
  for (int i = 0; i < 10; ++i) w->LogWrite(Rec("buffered"));
  auto& s = w->Scheduler();
  ASSERT_TRUE(testsupport::WaitFor([&] {
    auto ch = s.FindChannel(w->GroupKey(""));
    return ch && s.PopCnt() == 10 && ch->WorkerCount() == 0;
  }));
  EXPECT_EQ(Read(P("app.log")), "");  // all ten still in the buffer
  w->Close();
  EXPECT_EQ(Lines(Read(P("app.log"))), 10u);

  // Without a buffer size every record is flushed at once.
  auto u = Writer("now.log");
  u->LogWrite(Rec("at once"));
  testsupport::WaitFor([&] { return !Read(P("now.log")).empty(); });
  EXPECT_EQ(Read(P("now.log")), "at once\n");
  u->Close();
  sched->Stop();
}

// Another open of the same name stands for another run: a lock belongs to the
// open, so two writers of one process exclude each other like two processes.
TEST_F(TypeFileWriterTest, FileHeldByAnotherRunIsNeitherMovedNorSharedAndThatIsSaidOnce) {
  const auto waitFor = [&](const std::string& file, const std::string& text) {
    testsupport::WaitFor([&] { return Read(P(file)) == text; });
    return Read(P(file));
  };
  auto holder = Writer("app.log");
  holder->LogWrite(Rec("holder 1"));
  ASSERT_EQ(waitFor("app.log", "holder 1\n"), "holder 1\n");

  const std::string own = "app-" + std::to_string(util::ProcessId()) + ".log";
  auto other = Writer("app.log");
  other->ConfigMaxFileSize(20);  // three lines of 9 bytes a file
  std::string want;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    want += util::Sprintf("other %02d\n", i);
    other->LogWrite(Rec(util::Sprintf("other %02d", i)));
  }
  // Its first file is full and closed; the holder goes away before the next one.
  waitFor(own, want);
  holder->LogWrite(Rec("holder 2"));
  holder->Close();
  for (int i = 3; i < 8; ++i) {
    want += util::Sprintf("other %02d\n", i);
    other->LogWrite(Rec(util::Sprintf("other %02d", i)));
  }
  other->Close();
  const std::string err = testing::internal::GetCapturedStderr();

  // The holder's file stays where it is, whole; the other run keeps to its own
  // name even once the holder is gone, so its lines stay in one series.
  EXPECT_EQ(Read(P("app.log")), "holder 1\nholder 2\n");
  EXPECT_FALSE(fs::exists(P("app.log.1")));
  std::string got;
  for (int n = 3; n >= 1; --n) got += Read(P(own + "." + std::to_string(n)));
  got += Read(P(own));
  EXPECT_EQ(got, want);
  EXPECT_FALSE(fs::exists(P(own + ".4")));
  EXPECT_EQ(err, "FileLogWriter(\"" + P("app") + "\"): " + P("app.log") +
                     " is held by another run; this run writes to " + P(own) + " instead\n");
}

TEST_F(TypeFileWriterTest, DefaultLinePatternNamesTheWholeSource) {
  auto w = NewLoggerTypeFileWriter(P("app.log"));
  EXPECT_EQ(w->Format(), "[%D %T] [%L] %M (%S)\r\n");
  w->LogWrite(Rec("hello"));
  w->Close();
  EXPECT_THAT(
      Read(P("app.log")),
      testsupport::FullyMatches(
          "\\[2024-05-06 12:00:00 [^\\]]+\\] \\[INFO\\] hello \\(lib/report.print:57\\)\r\n"));
}

// Only a regular file is moved aside. A device, a FIFO or a link (as
// /dev/stderr is) is written where it is and never moved, nor what a link
// points to; a directory or a link to nothing is refused with its reason and
// the record counted as lost. All in a scratch directory: a fault here renames
// only our own entries, never the machine's devices.
TEST_F(TypeFileWriterTest, OnlyRegularFilesAreRotatedOtherTargetsAppendedOrRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs, device nodes and symbolic links are POSIX here";
#else
  ASSERT_EQ(mkfifo(P("fifo.log").c_str(), 0600), 0);
  const int reader = ::open(P("fifo.log").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const bool haveDevice = mknod(P("null.log").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  fs::create_directory(P("dir.log"));
  WriteFileBytes(P("target.txt"), "kept\n");
  fs::create_symlink(P("target.txt"), P("link.log"));
  fs::create_symlink(P("fifo.log"), P("fifolink.log"));
  fs::create_symlink(P("nothing"), P("dangling.log"));

  struct Case {
    std::string name;
    fs::file_type type;   // what the name is, before and after
    std::string refusal;  // the reason in the message; "" when written
  } cases[] = {
      {"fifo.log", fs::file_type::fifo, ""},
      {"fifolink.log", fs::file_type::symlink, ""},
      {"link.log", fs::file_type::symlink, ""},
      {"dir.log", fs::file_type::directory, "it is a directory"},
      {"dangling.log", fs::file_type::symlink, "it is a link to nothing"},
      {"null.log", fs::file_type::character, ""},
  };
  for (const Case& c : cases) {
    if (c.type == fs::file_type::character && !haveDevice) continue;
    SCOPED_TRACE(c.name);
    ResetOutputFailures();
    // Twice: the second open finds what the first one wrote to.
    for (int run = 0; run < 2; ++run) {
      auto w = Writer(c.name);
      testing::internal::CaptureStderr();
      w->LogWrite(Rec("line"));
      w->Close();
      const std::string err = testing::internal::GetCapturedStderr();
      if (c.refusal.empty()) {
        EXPECT_EQ(err, "");
      } else if (run == 0) {
        EXPECT_THAT(err, HasSubstr(P(c.name) + ": refused as a log file: " + c.refusal));
      }
    }
    EXPECT_EQ(fs::symlink_status(P(c.name)).type(), c.type);
    EXPECT_FALSE(fs::exists(fs::symlink_status(P(c.name + ".1"))));
    EXPECT_EQ(LostReportLines(), c.refusal.empty() ? 0u : 2u);
  }
  EXPECT_EQ(Read(P("target.txt")), "kept\nline\nline\n");
  char buf[64] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 20);  // four lines: two names, two runs each
  ::close(reader);
  ResetOutputFailures();
#endif
}

// A full disk, however large the write buffer: every record sent is either in
// the file whole or counted as lost. The file size limit stands in for the disk.
TEST_F(TypeFileWriterTest, FullDiskCountsEveryRecordNotWrittenWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) exists on POSIX systems only";
#else
  constexpr int kSent = 3000;
  constexpr rlim_t kRoom = 20000;  // room for about 830 of the 24-byte lines
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < 1000000) GTEST_SKIP() << "limit already set";
  struct Restore {
    rlimit limit;
    void (*handler)(int);
    ~Restore() {
      setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, handler);
    }
  } restore{old, std::signal(SIGXFSZ, SIG_IGN)};

  for (const int64_t cache : {0, 4 << 10, 16 << 10, 64 << 10}) {
    SCOPED_TRACE("cachesize " + std::to_string(cache));
    ResetOutputFailures();
    const std::string name = "full-" + std::to_string(cache) + ".log";
    auto w = Writer(name);
    w->ConfigFileCacheSize(cache);
    const rlimit small{kRoom, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < kSent; ++i) w->LogWrite(Rec(util::Sprintf("record %05d of the run", i)));
    w->Close();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("File too large"));

    const std::string text = Read(P(name));
    uint64_t whole = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      whole += end - at == 23 ? 1 : 0;
    }
    EXPECT_GT(whole, 0u);
    EXPECT_EQ(whole + LostReportLines(), static_cast<uint64_t>(kSent));
  }
  ResetOutputFailures();
#endif
}

}  // namespace
}  // namespace logging
