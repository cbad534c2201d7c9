#include "logging/caller_source.h"

#include <gtest/gtest.h>

namespace logging {
namespace {

TEST(QualifiedFunctionNameTest, Table) {
  struct Case {
    const char* sig;
    const char* want;
  } cases[] = {
      {"void gnss::A::doPrint(int, const char*) const", "gnss::A::doPrint"},
      {"gnss::A::A()", "gnss::A::A"},
      {"gnss::A::~A()", "gnss::A::~A"},
      {"int main()", "main"},
      {"std::vector<int> gnss::A::tf(T) [with T = double]", "gnss::A::tf"},
      {"std::map<int, std::basic_string<char> > ns::f(std::pair<int, int>)", "ns::f"},
      {"bool gnss::A::operator()(int)", "gnss::A::operator()"},
      {"bool gnss::A::operator<(const gnss::A&) const", "gnss::A::operator<"},
      {"gnss::A::operator bool() const", "gnss::A::operator bool"},
      {"void {anonymous}::anon(std::vector<std::pair<int, int> >)", "{anonymous}::anon"},
      {"void (anonymous namespace)::anon(int)", "(anonymous namespace)::anon"},
      {"gnss::A::doPrint(int, const char*) const::<lambda(int)>", "gnss::A::doPrint::<lambda>"},
      {"static std::function<void()> (* gnss::A::fp(int))()", "gnss::A::fp"},
      {"virtual void T_Test::TestBody()", "T_Test::TestBody"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QualifiedFunctionName(c.sig), c.want) << c.sig;
}

}  // namespace
}  // namespace logging
