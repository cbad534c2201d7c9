#include "util/date_text.h"

#include <gtest/gtest.h>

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
