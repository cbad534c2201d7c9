#include "util/sprintf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace util {
namespace {

struct Case {
  const char* format;
  std::vector<Value> args;
  const char* want;
};

TEST(Sprintf, Table) {
  int x = 0;
  const Case cases[] = {
      {"%d", {42}, "42"},
      {"%d", {-7}, "-7"},
      {"%.4d", {57}, "0057"},
      {"%.4d", {12345}, "12345"},
      {"%.2d", {5}, "05"},
      {"%02d", {7}, "07"},
      {"%02d", {-7}, "-7"},
      {"%5d|%-5d|", {12, 12}, "   12|12   |"},
      {"%.8X", {0xABCDEFu}, "00ABCDEF"},
      {"%.2X", {0xFu}, "0F"},
      {"%x", {255}, "ff"},
      {"%X", {std::string_view("\xd3\x00", 2)}, "D300"},
      {"%.2f", {45.125}, "45.12"},
      {"%.2f", {45.375}, "45.38"},
      {"%.2f", {45.125f}, "45.12"},
      {"%.3f", {-0.5}, "-0.500"},
      {"%.4f", {21135368.289}, "21135368.2890"},
      {"%.6f", {115.892486}, "115.892486"},
      {"%f", {1.5}, "1.500000"},
      {"%8.3f|", {1.5}, "   1.500|"},
      {"%.2f", {3}, "3.00"},
      {"%s", {"abc"}, "abc"},
      {"%s", {std::string_view("中文")}, "中文"},
      {"%-6s|", {"ab"}, "ab    |"},
      {"%q", {"a\"b\\c\n"}, "\"a\\\"b\\\\c\\n\""},
      {"%q", {"\x01\xff中"}, "\"\\x01\\xff中\""},
      {"%v", {42}, "42"},
      {"%v", {uint8_t{200}}, "200"},
      {"%v", {1.5}, "1.5"},
      {"%v", {1000000.0}, "1e+06"},
      {"%v", {123456.0}, "123456"},
      {"%v", {0.0001}, "0.0001"},
      {"%v", {0.00001}, "1e-05"},
      {"%v", {45.1f}, "45.1"},
      {"%v", {true}, "true"},
      {"%v", {"txt"}, "txt"},
      {"%v", {Value()}, "<nil>"},
      {"%v", {Time::FromCivil(2024, 3, 1, 12, 0, 0, 500000000)}, "2024-03-01 12:00:00.5 +0000 UTC"},
      {"%p", {static_cast<const void*>(&x)}, nullptr},
      {"100%%", {}, "100%"},
      {"%d %d", {1}, "1 %!d(MISSING)"},
      {"%d", {1, 2}, "1%!(EXTRA int=2)"},
      {"%d", {"s"}, "%!d(string=s)"},
      {"tail%", {}, "tail%!(NOVERB)"},
  };
  for (const Case& c : cases) {
    const std::string got = SprintfV(c.format, c.args);
    if (c.want == nullptr) {
      EXPECT_EQ(got.rfind("0x", 0), 0u) << c.format;
    } else {
      EXPECT_EQ(got, c.want) << "format " << c.format;
    }
  }
}

TEST(Sprintf, JoinValuesPutsBlankOnlyBetweenNonTexts) {
  const Value a[] = {1, 2};
  EXPECT_EQ(JoinValues(a), "1 2");
  const Value b[] = {"a", "b"};
  EXPECT_EQ(JoinValues(b), "ab");
  const Value c[] = {"a", 1};
  EXPECT_EQ(JoinValues(c), "a1");
  const Value d[] = {1, "x"};
  EXPECT_EQ(JoinValues(d), "1x");
}

}  // namespace
}  // namespace util
