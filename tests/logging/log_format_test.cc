#include "logging/log_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace logging {
namespace {

// 9 January 2005, 08:05:03 local time in a zone one hour east of UTC.
util::ZonedTime LocalTime(int y, int mo, int d, int h, int mi, int s, int offset,
                          const char* abbrev) {
  util::ZonedTime z;
  z.t = util::Time::FromCivil(y, mo, d, h, mi, s).AddSeconds(-offset);
  z.utc_offset = offset;
  std::snprintf(z.abbrev.data(), z.abbrev.size(), "%s", abbrev);
  return z;
}

LogRecord Record() {
  LogRecord r;
  r.Level = kLevelInfo;
  r.Created = LocalTime(2005, 1, 9, 8, 5, 3, 3600, "CET");
  r.Source = "gnss/rtcm::Analyzer::doPrint:57";
  r.Typestr = "rtcm";
  r.Msg = "analysis done";
  return r;
}

TEST(FormatLogRecordTest, TokensAndPieces) {
  const LogRecord r = Record();
  struct Case {
    const char* pattern;
    const char* want;
  } cases[] = {
      {"%D", "2005-01-09"},
      {"%d", "05-01-09"},
      {"%E", "20050109"},
      {"%e", "050109"},
      {"%T", "08:05:03 CET"},
      {"%t", "08:05"},
      {"%L", "INFO"},
      {"%M", "analysis done"},
      {"%P", "rtcm"},
      {"%S", "gnss/rtcm::Analyzer::doPrint:57"},
      {"%s", "rtcm::Analyzer::doPrint:57"},
      {"abc", "abc"},
      {"a%Xb", "ab"},    // unknown letter dropped
      {"100%%", "100"},  // "%%" is an empty piece, no escape
      {"%%M", "analysis done"},
      {"end%", "end"},
      {"%", ""},
      {"%m%l", ""},  // tokens are case-sensitive
      {"[%D %T] [%L] %M (%s)\r\n",
       "[2005-01-09 08:05:03 CET] [INFO] analysis done (rtcm::Analyzer::doPrint:57)\r\n"},
      {"[%d %t] [%L] %M (%s)\r\n",
       "[05-01-09 08:05] [INFO] analysis done (rtcm::Analyzer::doPrint:57)\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogRecord(c.pattern, &r), c.want) << c.pattern;
}

TEST(LinePatternFaultsTest, WhatPrintsNothingWhereSomethingWasMeant) {
  const std::string noM = "no %M: records are written without their message";
  const std::string lone = "\"%\" without a token letter prints nothing";
  struct Case {
    std::string pattern;
    std::vector<std::string> want;
  } cases[] = {
      {"[%D %T] [%L] %M (%s)", {}},
      {"%M%D%d%E%e%T%t%L%P%S%s", {}},
      {"%%M", {lone}},  // prints the message, but the first "%" prints nothing
      {"", {noM}},
      {"[%L]", {noM}},
      {"%", {noM, lone}},
      {"%M 100%%", {lone}},  // two empty tokens, one warning
      {"%m %M", {"unknown token \"%m\" prints nothing"}},
      {"%M %X %Y %X",
       {"unknown token \"%X\" prints nothing", "unknown token \"%Y\" prints nothing"}},
      {"%M % ", {"unknown token \"% \" prints nothing"}},
      {"%M %\xC3\xA9", {"unknown token \"%\xC3\xA9\" prints nothing"}},  // a whole character
  };
  for (const Case& c : cases) EXPECT_EQ(LinePatternFaults(c.pattern), c.want) << c.pattern;
}

TEST(FormatLogRecordTest, EmptyPatternOrRecord) {
  const LogRecord r = Record();
  EXPECT_EQ(FormatLogRecord("", &r), "");
  EXPECT_EQ(FormatLogRecord("%M", nullptr), "");
}

TEST(FormatLogRecordTest, SourceAndMessageEdges) {
  LogRecord r = Record();
  r.Source = "";
  EXPECT_EQ(FormatLogRecord("(%s)", &r), "()");
  r.Source = "a/b/name:12";
  EXPECT_EQ(FormatLogRecord("%s", &r), "name:12");
  r.Msg = "two\nlines";
  EXPECT_EQ(FormatLogRecord("%M\r\n", &r), "two\nlines\r\n");
  r.Level = 7;
  EXPECT_EQ(FormatLogRecord("%L", &r), "LogLV7");
  r.Level = 2;
  EXPECT_EQ(FormatLogRecord("%L", &r), "DEBG");
}

TEST(FormatLogRecordTest, LocalZoneOfTheRecordNotOfTheMachine) {
  LogRecord r = Record();
  // The same instant seen in a zone west of UTC is still the previous evening.
  r.Created = LocalTime(2024, 5, 6, 23, 59, 59, -5 * 3600, "EST");
  EXPECT_EQ(FormatLogRecord("%D %T|%e %t", &r), "2024-05-06 23:59:59 EST|240506 23:59");
}

TEST(LogFormatterTest, CacheFollowsTheRecordTime) {
  LogFormatter f("%D %T %M;");
  LogRecord r = Record();
  std::string out;
  f.Append(out, r);
  r.Created = r.Created;  // same second
  r.Msg = "x";
  f.Append(out, r);
  r.Created.t = r.Created.t.AddSeconds(86400 + 1);
  f.Append(out, r);
  r.Created.utc_offset = 0;  // same instant, other zone
  std::snprintf(r.Created.abbrev.data(), r.Created.abbrev.size(), "UTC");
  f.Append(out, r);
  EXPECT_EQ(out,
            "2005-01-09 08:05:03 CET analysis done;2005-01-09 08:05:03 CET x;"
            "2005-01-10 08:05:04 CET x;2005-01-10 07:05:04 UTC x;");
}

TEST(FmtTest, Helpers) {
  const util::ZonedTime z = LocalTime(2024, 5, 6, 14, 3, 7, 0, "UTC");
  EXPECT_EQ(FmtLongDate(z), "2024-05-06");
  EXPECT_EQ(FmtShortDate(z), "24-05-06");
  EXPECT_EQ(FmtELongDate(z), "20240506");
  EXPECT_EQ(FmtEShortDate(z), "240506");
  EXPECT_EQ(FmtLongTime(z), "14:03:07 UTC");
  EXPECT_EQ(FmtShortTime(z), "14:03");
  EXPECT_TRUE(std::regex_match(NowString(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << NowString();
}

TEST(FmtTest, NowLocalFastAgreesWithTheCLibrary) {
  const util::ZonedTime fast = NowLocalFast();
  const util::ZonedTime slow = util::ZonedTime::Local(fast.t);
  EXPECT_EQ(fast.utc_offset, slow.utc_offset);
  EXPECT_EQ(fast.Abbrev(), slow.Abbrev());
}

}  // namespace
}  // namespace logging
