// The in-place JSON writer's numbers and strings against the C library and a
// table of UTF-8 cases.
#include "observe/json_out.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace observe {
namespace {

template <class F>
std::string Write(F f) {
  JsonOut out;
  out.Room(1024);
  f(out);
  return std::string(out.View());
}

TEST(JsonOut, IntegersAsTheCLibraryWritesThem) {
  std::vector<uint64_t> us = {0,
                              1,
                              9,
                              10,
                              99,
                              100,
                              999,
                              1000,
                              9999,
                              10000,
                              99999999,
                              100000000,
                              999999999,
                              1000000000,
                              4294967295u,
                              4294967296u,
                              std::numeric_limits<uint64_t>::max()};
  for (uint64_t p = 1; p < 10000000000000000000u; p *= 10) us.insert(us.end(), {p - 1, p, p + 1});
  for (uint64_t u : us) {
    char want[32];
    std::snprintf(want, sizeof want, "%" PRIu64, u);
    EXPECT_EQ(Write([&](JsonOut& o) { o.U64(u); }), want);
  }
  for (int64_t i : {int64_t{0}, int64_t{-1}, int64_t{-8192}, int64_t{123456789012},
                    std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    char want[32];
    std::snprintf(want, sizeof want, "%" PRId64, i);
    EXPECT_EQ(Write([&](JsonOut& o) { o.I64(i); }), want);
  }
}

// The digits of a fixed-point text as one integer, its sign apart.
long double DigitsOf(const std::string& t) {
  long double n = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  }
  return n;
}

// "%.<d>f" of v, unless the two roundings may differ: ours rounds the product
// v * 10^d, which is itself rounded to a double, halves up; printf rounds the
// exact binary value, ties to even. Where the product lies within a few of its
// own units of a half, or is so large that its units exceed the last digit,
// either neighbour is accepted.
bool SameAsPrintf(double v, int d, const std::string& got, std::string& want) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  want = buf;
  // printf keeps the sign of a value that rounds to zero; JSON gets no "-0".
  if (want[0] == '-' && want.find_first_not_of("-0.") == std::string::npos) want.erase(0, 1);
  if (got == want) return true;
  const double scaled = std::fabs(v) * std::pow(10.0, d);
  const double frac = scaled - std::floor(scaled);
  const double units = 4 * scaled * std::numeric_limits<double>::epsilon();
  if (std::fabs(frac - 0.5) > 1e-9 + units) return false;
  const bool negGot = got[0] == '-', negWant = want[0] == '-';
  const long double gap = negGot == negWant ? std::fabs(DigitsOf(got) - DigitsOf(want))
                                            : DigitsOf(got) + DigitsOf(want);
  return gap <= 1 + units;
}

TEST(JsonOut, FixedPointAgreesWithPrintf) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  int checked = 0;
  for (int e = -6; e <= 15; ++e) {
    for (int k = 0; k < 2000; ++k) {
      const double v = mant(rng) * std::pow(10.0, e);
      for (int d : {0, 1, 4, 9}) {
        const std::string got = Write([&](JsonOut& o) { o.Fixed(v, d); });
        std::string want;
        EXPECT_TRUE(SameAsPrintf(v, d, got, want))
            << v << " with " << d << ": " << got << " != " << want;
        ++checked;
      }
    }
  }
  // Values of the kind the output carries, and edges.
  for (double v : {0.0, -0.0, 0.00004, -0.00004, 0.00005, 24128017.8352, -292.766072265625,
                   120679257.0287, 43.9999999, 1e17, -1e17}) {
    for (int d : {0, 4, 9}) {
      const std::string got = Write([&](JsonOut& o) { o.Fixed(v, d); });
      std::string want;
      EXPECT_TRUE(SameAsPrintf(v, d, got, want)) << v << " with " << d << ": " << got;
      EXPECT_NE(got.front(), '+');
      if (std::strtod(got.c_str(), nullptr) == 0) {
        EXPECT_NE(got.front(), '-') << "no negative zero: " << got;
      }
    }
  }
  EXPECT_GT(checked, 100000);
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(Write([&](JsonOut& o) { o.Fixed(v, 4); }), "null");
  }
}

TEST(JsonOut, StringsAreValidJsonWhateverTheBytes) {
  struct C {
    std::string in, out;
  } cases[] = {
      {"plain, with a comma", "\"plain, with a comma\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {std::string("\b\f\n\r\t\x01\x1f\x7f", 8), "\"\\b\\f\\n\\r\\t\\u0001\\u001F\x7f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},                                                  // never UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // overlong
      {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
      {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},  // cut at the end
      {"\x80z", "\"\xEF\xBF\xBDz\""},                  // lone continuation byte
  };
  for (const C& c : cases) {
    EXPECT_EQ(Write([&](JsonOut& o) { o.Str(c.in); }), c.out);
  }
}

TEST(JsonOut, HexAndKeysAndGrowth) {
  const uint8_t b[] = {0xD3, 0x00, 0x13, 0xAF};
  EXPECT_EQ(Write([&](JsonOut& o) { o.Hex(b, 4); }), "\"D30013AF\"");
  EXPECT_EQ(Write([&](JsonOut& o) { o.HexNumber(0x7FFFFFFF, 16); }), "\"000000007FFFFFFF\"");
  EXPECT_EQ(Write([&](JsonOut& o) {
              o.Char('{');
              o.Raw("\"v\":1");
              o.Key("x");
              o.Null();
              o.Key("b");
              o.Bool(true);
              o.Char('}');
            }),
            "{\"v\":1,\"x\":null,\"b\":true}");
  // Room keeps what was written when the buffer grows; Consume drops a head.
  JsonOut out;
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    out.Room(16);
    out.U64(static_cast<uint64_t>(i));
    out.Char(',');
    want += std::to_string(i) + ",";
  }
  EXPECT_EQ(out.View(), want);
  out.Consume(6);
  EXPECT_EQ(out.View(), want.substr(6));
  std::vector<char> other;
  EXPECT_EQ(out.SwapBuffer(other), want.size() - 6);
  EXPECT_EQ(std::string(other.data(), want.size() - 6), want.substr(6));
  EXPECT_EQ(out.Size(), 0u);
}

}  // namespace
}  // namespace observe
