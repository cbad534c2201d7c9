#include "util/date_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace util {
namespace {

TEST(DateForm, EveryFormOfOneTime) {
  CivilTime c = Time::FromCivil(2005, 1, 9, 8, 5, 3).Civil();
  const struct {
    DateForm form;
    const char* want;
  } cases[] = {
      {DateForm::kLongDate, "2005-01-09"},          {DateForm::kShortDate, "05-01-09"},
      {DateForm::kCompactLongDate, "20050109"},     {DateForm::kCompactShortDate, "050109"},
      {DateForm::kLongTime, "08:05:03 CET"},        {DateForm::kShortTime, "08:05"},
      {DateForm::kDateTime, "2005-01-09 08:05:03"},
  };
  for (const auto& k : cases) EXPECT_EQ(DateFormText(k.form, c, "CET"), k.want) << k.want;
  // Years before 1 keep their sign; the two-digit forms never go negative.
  c.year = -1;
  EXPECT_EQ(DateFormText(DateForm::kLongDate, c), "-001-01-09");
  EXPECT_EQ(DateFormText(DateForm::kShortDate, c), "99-01-09");
}

TEST(DateForm, DateTimeAsSnprintfAtTheEdgesOfItsFastForm) {
  const struct {
    int64_t year;
    int month, day, hour, minute, second;
  } cases[] = {{0, 1, 1, 0, 0, 0},   {9999, 12, 31, 23, 59, 59}, {10000, 1, 1, 0, 0, 0},
               {-5, 6, 7, 8, 9, 10}, {2022, 1, 2, 3, 4, 60},     {2022, 1, 2, 3, 4, 100},
               {1980, 1, 6, 0, 0, 0}};
  for (const auto& k : cases) {
    CivilTime c;
    c.year = k.year;
    c.month = k.month;
    c.day = k.day;
    c.hour = k.hour;
    c.minute = k.minute;
    c.second = k.second;
    char want[96];
    std::snprintf(want, sizeof want, "%04lld-%02d-%02d %02d:%02d:%02d",
                  static_cast<long long>(k.year), k.month, k.day, k.hour, k.minute, k.second);
    EXPECT_EQ(DateFormText(DateForm::kDateTime, c), want);
  }
  // Cut to the buffer as snprintf cuts.
  const CivilTime c = Time::FromCivil(2024, 1, 1).Civil();
  char buf[12];
  EXPECT_EQ(PutDateForm(buf, sizeof buf, DateForm::kDateTime, c), 11u);
  EXPECT_STREQ(buf, "2024-01-01 ");
}

TEST(DateForm, CutToTheBufferAsSnprintf) {
  const CivilTime c = Time::FromCivil(2024, 1, 1).Civil();
  char buf[5];
  EXPECT_EQ(PutDateForm(buf, sizeof buf, DateForm::kLongDate, c), 4u);
  EXPECT_STREQ(buf, "2024");
  EXPECT_EQ(PutDateForm(buf, 0, DateForm::kLongDate, c), 0u);
}

TEST(DateForm, LocalDateTimeHasTheDateTimeForm) {
  const Time t = Time::FromCivil(2024, 3, 3, 12, 0, 0);
  EXPECT_EQ(LocalDateTimeText(t), DateFormText(DateForm::kDateTime, ZonedTime::Local(t).Civil()));
}

}  // namespace
}  // namespace util
