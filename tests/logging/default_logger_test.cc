#include "logging/default_logger.h"

#include <gtest/gtest.h>

#include "util/sprintf.h"

namespace logging {
namespace {

std::source_location Here(std::source_location l = std::source_location::current()) { return l; }

TEST(DefaultLogger, LineForm) {
  util::CivilTime now;
  now.year = 2024;
  now.month = 5;
  now.day = 6;
  now.hour = 14;
  now.minute = 3;
  now.second = 7;
  const std::source_location loc = Here();
  const std::string src = getSrc(loc);
  EXPECT_EQ(src, util::Sprintf("[default_logger_test.cc:%.4d]", loc.line()));
  const util::Value seven[] = {7};
  EXPECT_EQ(DefaultLogger::FormatLine(LogCall::Errf, "bad frame %d", seven, loc, now),
            "2024/05/06 14:03:07 " + src + "[err]bad frame 7\n");
  // A message ending in a line feed gets no second one; the format is formatted
  // even without values.
  EXPECT_EQ(DefaultLogger::FormatLine(LogCall::Infof, "50%% done\n", {}, loc, now),
            "2024/05/06 14:03:07 " + src + "[info]50% done\n");
  EXPECT_EQ(DefaultLogger::FormatLine(LogCall::WarnTypef, "w", {}, loc, now),
            "2024/05/06 14:03:07 " + src + "[warn]w\n");
  const util::Value vals[] = {1, "x"};
  EXPECT_EQ(DefaultLogger::FormatLine(LogCall::Err, "", vals, loc, now),
            "2024/05/06 14:03:07 " + src + "[err]1x\n");
}

TEST(DefaultLogger, PathBaseRules) {
  EXPECT_EQ(PathBase("a/b/analyzer.cc"), "analyzer.cc");
  EXPECT_EQ(PathBase("a/b/"), "b");
  EXPECT_EQ(PathBase("///"), "/");
  EXPECT_EQ(PathBase(""), ".");
  EXPECT_EQ(PathBase("x"), "x");
}

TEST(LogFilter, Operators) {
  LogRecord r;
  r.Level = kLevelWarn;
  struct C {
    LogLevel w;
    LogOp op;
    bool pass;
  } cases[] = {
      {kLevelError, kOpAll, true}, {kLevelWarn, kOpEq, true},   {kLevelInfo, kOpEq, false},
      {kLevelInfo, kOpGe, true},   {kLevelError, kOpGe, false}, {kLevelWarn, kOpGe, true},
      {kLevelError, kOpLe, true},  {kLevelWarn, kOpLe, true},   {kLevelInfo, kOpLe, false},
      {kLevelInfo, 200, true},
  };
  for (const C& c : cases) EXPECT_EQ(IsFilter(c.w, c.op, r), c.pass) << c.w << " " << int(c.op);
  EXPECT_EQ(LevelName(3), "TRAC");
  EXPECT_EQ(LevelName(7), "LogLV7");
  EXPECT_EQ(LevelName(8), "");
}

}  // namespace
}  // namespace logging
