// The command line as parsed into a run configuration, and the texts made from
// the option table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/metrics_endpoint.h"
#include "app/msg_types.h"
#include "app/option_table.h"
#include "app/options.h"
#include "app/stream_metrics.h"

namespace {

using app::CommandLine;
using app::RunConfig;

RunConfig Parsed(std::vector<std::string> args) {
  auto cl = app::ParseCommandLine(args);
  EXPECT_TRUE(cl.ok()) << cl.status();
  return cl.ok() ? cl.value().config : RunConfig{};
}

TEST(Options, GoodFormsGiveTheConfiguration) {
  const util::Time noon = util::Time::FromCivil(2024, 3, 3, 12, 0, 0);
  const RunConfig c = Parsed({"--rtcmfile=f.rtcm",
                              "-rtcm-start",
                              "2024-03-03 12:00",
                              "-show-start",
                              "2024-03-03/12:00:30",
                              "--show-end=20240303",
                              "-sum",
                              "-quiet",
                              "-msgtypes",
                              " msm7 , 1005",
                              "-exclude-msgtypes",
                              "1087",
                              "-json",
                              "a.jsonl",
                              "-json",
                              "-",
                              "-follow",
                              "-timeout",
                              "2.5",
                              "-no-reconnect",
                              "-elevation-mask",
                              "7.5"});
  EXPECT_EQ(c.input.input.kind, input::InputName::Kind::kFile);
  EXPECT_EQ(c.input.input.path, "f.rtcm");
  EXPECT_EQ(c.rtcm_start, noon);
  EXPECT_EQ(c.show_start, noon.AddSeconds(30));
  EXPECT_EQ(c.show_end, util::Time::FromCivil(2024, 3, 3));
  EXPECT_TRUE(c.summary);
  EXPECT_TRUE(c.quiet);
  EXPECT_EQ(c.elevation_mask, 7.5);
  const app::MsgSelection sel = c.Selection();
  EXPECT_TRUE(sel(1005));
  EXPECT_TRUE(sel(1077));
  EXPECT_FALSE(sel(1087));
  EXPECT_FALSE(sel(1074));
  ASSERT_EQ(c.outputs.size(), 1u);  // the last -json counts
  EXPECT_TRUE(c.Output(app::kJsonOption)->IsStdout());
  EXPECT_TRUE(c.input.follow);
  EXPECT_FALSE(c.input.reconnect);
  EXPECT_EQ(c.input.silence, std::chrono::milliseconds(2500));
  EXPECT_TRUE(c.Live());  // a followed file arrives over time
}

// Each word of a message list names its messages exactly: the first and last
// of the set and the neighbours just outside it.
TEST(Options, MessageListWords) {
  struct Case {
    const char* word;
    std::vector<int> in, out;
  } cases[] = {
      {"msm1", {1071, 1081, 1131}, {1072, 1070, 1141}},
      {"MSM3", {1073, 1123, 1133}, {1074, 1072}},
      {"msm5", {1075, 1105, 1135}, {1074, 1076}},
      {"msm6", {1076, 1136}, {1077, 1075}},
      {"msm", {1071, 1137, 1104}, {1070, 1078, 1138}},
      {"legacy", {1001, 1004, 1009, 1012}, {1000, 1005, 1008, 1013}},
      {"eph", {1019, 1020, 1041, 1042, 1044, 1045, 1046}, {1018, 1021, 1043, 1047}},
      {"ssr", {1057, 1068, 1240, 1263, 4076}, {1056, 1069, 1239, 1264, 4075}},
      {"station", {1005, 1006, 1007, 1008, 1033}, {1004, 1009, 1032}},
  };
  for (const Case& c : cases) {
    const auto set = app::ParseMsgTypeList(c.word);
    ASSERT_TRUE(set.ok()) << c.word;
    for (int m : c.in) EXPECT_TRUE(set.value().Has(static_cast<uint16_t>(m))) << c.word << " " << m;
    for (int m : c.out)
      EXPECT_FALSE(set.value().Has(static_cast<uint16_t>(m))) << c.word << " " << m;
  }
  for (const char* bad : {"msm0", "msm8", "msm77", "ephemeris"})
    EXPECT_FALSE(app::ParseMsgTypeList(bad).ok()) << bad;
  EXPECT_EQ(app::MsgTypeWords().size(), 12u);
}

TEST(Options, InputKindsAndDefaults) {
  const RunConfig file = Parsed({"-rtcmfile", "x.rtcm", "-show-start", ""});
  EXPECT_FALSE(file.rtcm_start.has_value());  // the clock dates the messages
  EXPECT_TRUE(file.show_start.IsZero());      // an empty time is no bound, as it always was
  EXPECT_FALSE(file.Live());
  EXPECT_TRUE(file.outputs.empty());
  EXPECT_EQ(file.input.silence, std::chrono::milliseconds(30000));
  EXPECT_TRUE(file.input.reconnect);
  EXPECT_EQ(Parsed({"-rtcmfile", "-"}).input.input.kind, input::InputName::Kind::kStdin);
  const RunConfig stream = Parsed({"-rtcmfile", "ntrip://u:secret@h/M"});
  EXPECT_EQ(stream.input.input.kind, input::InputName::Kind::kStream);
  EXPECT_EQ(stream.input.input.Shown().find("secret"), std::string::npos);
  EXPECT_TRUE(stream.Live());
  EXPECT_EQ(Parsed({"-rtcmfile", "NTRIP://h:2102/"}).input.input.kind,
            input::InputName::Kind::kCasterTable);
}

TEST(Options, HelpAndVersionEndTheParsingWhereTheyStand) {
  const std::vector<std::string> help = {"-h", "-nosuch"};
  auto h = app::ParseCommandLine(help);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.value().action, CommandLine::Action::kHelp);
  const std::vector<std::string> version = {"-vers"};
  EXPECT_EQ(app::ParseCommandLine(version).value().action, CommandLine::Action::kVersion);
  const std::vector<std::string> late = {"-nosuch", "-h"};
  EXPECT_FALSE(app::ParseCommandLine(late).ok());
}

TEST(Options, ParsingStopsAtTheFirstNonOption) {
  const std::vector<std::string> args = {"-rtcmfile",  "f",        "-show-start",
                                         "2024-03-03", "12:00:00", "-quiet"};
  auto cl = app::ParseCommandLine(args);
  ASSERT_TRUE(cl.ok()) << cl.status();
  EXPECT_EQ(cl.value().ignored, (std::vector<std::string>{"12:00:00", "-quiet"}));
  EXPECT_FALSE(cl.value().config.quiet);
  const std::vector<std::string> dashes = {"-rtcmfile", "f", "--", "-quiet"};
  EXPECT_EQ(app::ParseCommandLine(dashes).value().ignored, std::vector<std::string>{"-quiet"});
}

// -h, the manual page and the completion come from one table: each lists
// every option the parser takes.
TEST(Options, EveryTextNamesEveryOption) {
  const std::string usage = app::Usage("rtcmscope");
  const std::string man = app::ManPage();
  const std::string completion = app::BashCompletion();
  for (const app::OptionSpec& o : app::OptionTable()) {
    const std::string name = "-" + std::string(o.name);
    std::string roff;
    for (char ch : name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    if (!o.help.empty()) {
      EXPECT_NE(usage.find("  " + name + (o.arg.empty() ? "\n" : " ")), std::string::npos) << name;
    }
    EXPECT_NE(man.find(roff), std::string::npos) << name;
    if (o.name.size() > 1) {
      EXPECT_NE(completion.find(name + (&o == &app::OptionTable().back() ? "\"" : " ")),
                std::string::npos)
          << name;
    }
    const std::vector<std::string> args = {"-rtcmfile", "f", name, "2024-03-03"};
    EXPECT_EQ(app::ParseCommandLine(args).status().message().find("no such option"),
              std::string::npos)
        << name;
  }
}

}  // namespace

namespace {

TEST(Options, MetricsAddressListensOnLoopbackUnlessNamed) {
  struct Case {
    const char* text;
    const char* listens;  // "" for a malformed address
  } cases[] = {
      {"9464", "127.0.0.1:9464"},
      {"0.0.0.0:9464", "0.0.0.0:9464"},
      {"[::1]:9464", "[::1]:9464"},
      {"localhost:80", ""},  // an address, not a name
      {"0", ""},
      {"65536", ""},
      {"::1:9464", ""},  // IPv6 needs its brackets
      {":9464", ""},
      {"9464x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto a = app::ParseListenAddress(c.text);
    EXPECT_EQ(a ? a->Text() : std::string(), c.listens) << c.text;
  }
  EXPECT_EQ(app::PrometheusLabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
}

}  // namespace
