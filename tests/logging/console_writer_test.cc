#include "logging/console_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_path.h"

namespace logging {
namespace {

// A console writer on a temporary file instead of standard output.
class ConsoleWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = testsupport::MakeTempFile("rtcmscope-console", path_);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    unlink(path_.c_str());
  }
  std::string Written() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    int fd = open(path_.c_str(), O_RDONLY | O_BINARY);
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
  }
  static LogRecordPtr Rec(LogLevel level, std::string msg) {
    auto r = std::make_shared<LogRecord>();
    r->Level = level;
    r->Msg = std::move(msg);
    r->Source = "app::Main:9";
    return r;
  }
  int fd_ = -1;
  std::string path_;
};

TEST_F(ConsoleWriterTest, NewWriterPassesEveryLevelWithItsPattern) {
  LoggerConsoleWriter w(fd_);
  EXPECT_EQ(w.Format(), "[%d %t] [%L] %M (%s)\r\n");
  w.SetMsgFormat("%L %M|");
  for (LogLevel l = 0; l <= 7; ++l) w.LogWrite(Rec(l, "m"));
  w.Close();
  EXPECT_EQ(Written(), "LV0 m|LV1 m|DEBG m|TRAC m|INFO m|WARN m|EROR m|LogLV7 m|");
}

TEST_F(ConsoleWriterTest, LevelFilter) {
  struct Case {
    LogOp op;
    const char* want;
  } cases[] = {{kOpEq, "5"}, {kOpLe, "012345"}, {kOpGe, "567"}, {9, "01234567"}};
  for (const auto& c : cases) {
    ASSERT_EQ(ftruncate(fd_, 0), 0);
    ASSERT_EQ(lseek(fd_, 0, SEEK_SET), 0);
    LoggerConsoleWriter w(fd_);
    w.SetMsgFormat("%M");
    w.SetLvlFilter(5, c.op);
    for (LogLevel l = 0; l <= 7; ++l) w.LogWrite(Rec(l, std::to_string(l)));
    w.Close();
    EXPECT_EQ(Written(), c.want) << int(c.op);
  }
}

TEST_F(ConsoleWriterTest, EmptyPatternWritesNothingAndBytesStayUtf8) {
  {
    LoggerConsoleWriter w(fd_);
    w.SetMsgFormat("");
    w.LogWrite(Rec(4, "x"));
    w.Close();
  }
  EXPECT_EQ(Written(), "");
  LoggerConsoleWriter w(fd_);
  w.SetMsgFormat("%M");
  w.LogWrite(Rec(4, "卫星"));
  w.LogWrite(Rec(4, "观测"));
  w.Flush();
  EXPECT_EQ(Written(), "卫星观测");  // no line break in the pattern: records run together
}

TEST_F(ConsoleWriterTest, BuffersWholeRecordsUntilFlushOrFull) {
  LoggerConsoleWriter w(fd_);
  w.SetMsgFormat("%M\n");
  w.LogWrite(Rec(4, "held"));
  EXPECT_EQ(Written(), "");
  w.Flush();
  EXPECT_EQ(Written(), "held\n");
  // Past the buffer limit output goes out without a flush, in whole records.
  const std::string big(1000, 'x');
  size_t n = 0;
  while (Written().size() <= 5) {
    w.LogWrite(Rec(4, big));
    ++n;
    ASSERT_LT(n, 1000u);
  }
  EXPECT_EQ((Written().size() - 5) % (big.size() + 1), 0u);
  w.Close();
  EXPECT_EQ(Written().size(), 5 + n * (big.size() + 1));
}

// Writers of one descriptor print record by record, as unbuffered writers would.
TEST_F(ConsoleWriterTest, WritersOfOneDescriptorKeepRecordOrder) {
  LoggerConsoleWriter one(fd_), two(fd_);
  one.SetMsgFormat("ONE %M\n");
  two.SetMsgFormat("TWO %M\n");
  for (const char* m : {"a", "b"}) {
    one.LogWrite(Rec(4, m));
    two.LogWrite(Rec(4, m));
  }
  one.Flush();
  two.Flush();
  EXPECT_EQ(Written(), "ONE a\nTWO a\nONE b\nTWO b\n");
}

}  // namespace
}  // namespace logging
