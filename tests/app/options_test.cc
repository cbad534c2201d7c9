// The command line as parsed into a run configuration, and the texts made from
// the option table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/metrics_endpoint.h"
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
                              "-no-reconnect"});
  EXPECT_EQ(c.input.input.kind, input::InputName::Kind::kFile);
  EXPECT_EQ(c.input.input.path, "f.rtcm");
  EXPECT_EQ(c.rtcm_start, noon);
  EXPECT_EQ(c.show_start, noon.AddSeconds(30));
  EXPECT_EQ(c.show_end, util::Time::FromCivil(2024, 3, 3));
  EXPECT_TRUE(c.summary);
  EXPECT_TRUE(c.quiet);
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
