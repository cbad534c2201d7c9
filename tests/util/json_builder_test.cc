#include "util/json_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "util/fault.h"
#include "util/time.h"

namespace util {
namespace {

struct JsonCase {
  const char* name;
  Value value;
  std::string want;
};

TEST(JSONValueTest, EveryValueKind) {
  const std::string bad_utf8_in =
      "a\xff"
      "b";
  const std::string truncated_in = "\xe4\xb8";
  const std::string overlong_in = "\xc0\xaf";
  const std::string surrogate_in = "\xed\xa0\x80";
  const std::string ctrl_in = std::string("x\x01y");
  const std::string nul_in = std::string("a\0b", 3);
  const std::string kFFFD = "\xEF\xBF\xBD";
  const JsonCase cases[] = {
      {"nil", Value(), "null"},
      {"true", Value(true), "true"},
      {"false", Value(false), "false"},
      {"int8", Value(int8_t{-8}), "-8"},
      {"int64 min", Value(INT64_MIN), "-9223372036854775808"},
      {"uint64 max", Value(UINT64_MAX), "18446744073709551615"},
      {"uint16", Value(uint16_t{65535}), "65535"},
      {"float64", Value(1.5), "1.500000"},
      {"float32", Value(2.25f), "2.250000"},
      {"tiny float", Value(1e-7), "0.000000"},
      {"negative float", Value(-3.0), "-3.000000"},
      {"NaN has no JSON form", Value(std::nan("")), "null"},
      {"infinity has no JSON form", Value(HUGE_VAL), "null"},
      {"zero time", Value(Time::Zero()), "\"\""},
      {"time", Value(Time::FromCivil(2022, 12, 13, 1, 9, 5)), "\"2022-12-13 01:09:05\""},
      {"quote and backslash", Value("a\"b\\c"), "\"a\\\"b\\\\c\""},
      {"two-char escapes", Value("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
      {"other control char kept", Value(ctrl_in), "\"x\x01y\""},
      {"NUL kept", Value(nul_in), std::string("\"a\0b\"", 5)},
      {"chinese kept", Value("队列[A]"), "\"队列[A]\""},
      {"replacement char kept", Value(kFFFD), "\"" + kFFFD + "\""},
      {"four-byte char kept", Value("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\""},
      {"invalid byte", Value(bad_utf8_in), "\"a" + kFFFD + "b\""},
      {"truncated sequence", Value(truncated_in), "\"" + kFFFD + kFFFD + "\""},
      {"overlong form", Value(overlong_in), "\"" + kFFFD + kFFFD + "\""},
      {"surrogate", Value(surrogate_in), "\"" + kFFFD + kFFFD + kFFFD + "\""},
      {"empty text", Value(""), "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToJSONValString(c.value), c.want) << c.name;
  }
}

TEST(JSONValueTest, QuoteBackslashExampleHasSevenInnerCharacters) {
  const std::string s = ToJSONValString(Value("a\"b\\c"));
  ASSERT_EQ(s.size(), 9u);
  EXPECT_EQ(s.substr(1, 7), "a\\\"b\\\\c");
}

TEST(JSONValueTest, PointerIsItsDefaultFormQuoted) {
  int x = 0;
  const Value v(static_cast<const void*>(&x));
  EXPECT_EQ(ToJSONValString(v), "\"" + v.String() + "\"");
}

TEST(JSONBuilderTest, AddWritesOnePairWithoutComma) {
  JSONBuilder b;
  b.ObjectBegin().Add("k", 1).Spliter().Add("t", "v").ObjectEnd();
  EXPECT_EQ(b.String(), "{\"k\":1,\"t\":\"v\"}");
}

TEST(JSONBuilderTest, AddValuesSkipsPairsWithoutTextKey) {
  JSONBuilder b;
  b.AddValues("a", 1, 7, 2, "b", true);
  EXPECT_EQ(b.String(), "\"a\":1,\"b\":true");

  JSONBuilder lead;  // a skipped first pair brings no leading comma
  lead.AddValues(7, 2, "a", 1);
  EXPECT_EQ(lead.String(), "\"a\":1");

  JSONBuilder none;
  none.AddValues();
  EXPECT_EQ(none.String(), "");
}

TEST(JSONBuilderTest, AddValuesWithOddCountIsAFault) {
  JSONBuilder b;
  b.WriteString("{");
  try {
    b.AddValues("a", 1, "b");
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Message(), "kv Pairs 长度必须是双数");
  }
  EXPECT_EQ(b.String(), "{");
}

TEST(JSONBuilderTest, WrittenCopyWrittenAgainIsAFault) {
  JSONBuilder a;
  a.ObjectBegin();
  JSONBuilder copy = a;
  try {
    copy.Add("k", 1);
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Message(), "utils: illegal use of non-zero BytesBuilder copied by value");
  }
}

TEST(LeftStrTest, CountsCharactersNotBytes) {
  EXPECT_EQ(LeftStr("abcdef", 3), "abc");
  EXPECT_EQ(LeftStr("ab", 32), "ab");
  EXPECT_EQ(LeftStr("队列队列", 2), "队列");
  EXPECT_EQ(LeftStr("\xff\xff"
                    "abc",
                    3),
            "\xff\xff"
            "a");
  EXPECT_EQ(LeftStr("", 5), "");
}

}  // namespace
}  // namespace util
