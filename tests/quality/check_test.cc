// -check: its list parsed, thresholds held against figures, and the tool's
// exit status and standard error on a real capture.
#include "quality/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/temp_path.h"

namespace quality {
namespace {

using ::testing::HasSubstr;

TEST(Check, ParsesItemsOverTheDefaults) {
  struct Case {
    const char* text;
    std::vector<std::string> want;  // Text() of each threshold; empty: an error
  };
  const std::vector<std::string> defaults = {"completeness>=95", "latency95<=2", "outages=0",
                                             "slips/h<=10"};
  const std::vector<Case> cases = {
      {"default", defaults},
      {"", defaults},
      {"slips/h<=5", {"completeness>=95", "latency95<=2", "outages=0", "slips/h<=5"}},
      {" outages = 2 , mp-rms<0.5,sats-min.GPS>4",
       {"completeness>=95", "latency95<=2", "outages=2", "slips/h<=10", "mp-rms<0.5",
        "sats-min.GPS>4"}},
      {"slips/h<<3", {}},
      {"slips/h", {}},
      {"<=3", {}},
      {"slips/h<=", {}},
      {"slips/h<=3x", {}},
      {"slips/h<=3,", {}},
      {"slips/h<=nan", {}},
  };
  for (const Case& c : cases) {
    const auto got = ParseChecks(c.text);
    if (c.want.empty()) {
      EXPECT_FALSE(got.ok()) << c.text;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.status().message();
    std::vector<std::string> texts;
    for (const Threshold& t : got.value()) texts.push_back(t.Text());
    EXPECT_EQ(texts, c.want) << c.text;
  }
}

TEST(Check, VerdictsPassFailAndNotMeasured) {
  struct Case {
    const char* check;
    std::vector<observe::Figure> figures;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"slips/h<=10", {{"slips/h", 10}}, "check slips/h<=10: 10, passed"},
      {"slips/h<=10", {{"slips/h", 10.5}}, "check slips/h<=10: 10.5, failed"},
      {"completeness>=95", {{"completeness", 94.9}}, "check completeness>=95: 94.9, failed"},
      {"completeness>=95", {{"completeness", 95}}, "check completeness>=95: 95, passed"},
      {"outages=0", {{"outages", 0}}, "check outages=0: 0, passed"},
      {"outages=0", {{"outages", 1}}, "check outages=0: 1, failed"},
      {"latency95<2", {{"latency95", 2}}, "check latency95<2: 2, failed"},
      {"sats-min>4", {{"sats-min", 5}}, "check sats-min>4: 5, passed"},
      {"mp-rms<=0.5", {{"cnr-mean", 40}}, "check mp-rms<=0.5: not measured"},
      // Two sections giving one name: the one that fails stands for it.
      {"latency95<=2",
       {{"latency95", 1}, {"latency95", 3}, {"latency95", 1.5}},
       "check latency95<=2: 3, failed"},
  };
  for (const Case& c : cases) {
    // The threshold the case names, whether it replaced a default or not.
    std::vector<Threshold> t;
    const auto parsed = ParseChecks(c.check);
    ASSERT_TRUE(parsed.ok()) << c.check;
    for (const Threshold& th : parsed.value()) {
      if (c.check == th.Text()) t.push_back(th);
    }
    ASSERT_EQ(t.size(), 1u) << c.check;
    const std::vector<Verdict> v = Evaluate(t, c.figures);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].Text(), c.want) << c.check;
    EXPECT_EQ(v[0].Failed(), std::string(c.want).ends_with("failed")) << c.check;
  }
}

// Every default is given a bound that any measurement meets, so that the
// cases hold whichever sections measure them.
const char* const kCheckLenient = "completeness>=0,latency95<=1e9,outages>=0,slips/h<=1e9";

TEST(Check, ExitStatusOnACapture) {
  const std::string dir = testsupport::MakeTempDir("rtcmscope-check");
  struct Case {
    std::string check;
    int status;
    const char* err;  // in standard error
  };
  // The sample has 11 GPS satellites in every epoch and no SBAS.
  const std::vector<Case> cases = {
      {std::string(kCheckLenient) + ",sats-min.GPS>=11", 0, "check sats-min.GPS>=11: 11, passed"},
      {std::string(kCheckLenient) + ",sats-min.GPS>=12", 4, "check sats-min.GPS>=12: 11, failed"},
      {std::string(kCheckLenient) + ",mp-rms.SBAS<=1", 0, "check mp-rms.SBAS<=1: not measured"},
      {"slips/h<=1,cnr-mean>=60", 4, "check cnr-mean>=60: "},
      {"slips/h<<1", 2, "rtcmscope: "},
  };
  for (const Case& c : cases) {
    const testsupport::ToolRun r = testsupport::RunTool(
        {"-rtcmfile", std::string(RTCMSCOPE_TEST_DATA_DIR) + "/20221213-010900.rtcm", "-rtcm-start",
         "2022-12-13 01:09:00", "-quiet", "-check", c.check},
        dir);
    EXPECT_EQ(r.status, c.status) << c.check << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.check;
    if (c.status == 2) {
      EXPECT_THAT(r.err, HasSubstr("-check")) << r.err;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quality
