// A run of several inputs: the -streams file, each stream's own lines and
// JSON objects under its label, its own summary and verdicts, and a caster's
// many mountpoints watched at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/several_streams.h"
#include "app/stream_metrics.h"
#include "support/live_child.h"
#include "support/report_text.h"
#include "support/run_tool.h"
#include "support/sync.h"
#include "support/temp_path.h"
#include "support/test_caster.h"
#include "support/test_paths.h"

namespace {

using testsupport::CasterScript;
using testsupport::TestCaster;

std::string SevData(const std::string& name) {
  return (std::filesystem::path(RTCMSCOPE_TEST_DATA_DIR) / name).generic_string();
}

// A -streams file with `text`; removed with the object.
struct SevStreamsFile {
  explicit SevStreamsFile(const std::string& text)
      : path((std::filesystem::temp_directory_path() / testsupport::UniqueName("streams"))
                 .generic_string()) {
    testsupport::WriteFileBytes(path, text);
  }
  ~SevStreamsFile() { std::filesystem::remove(path); }
  std::string path;
};

// The lines of `out` that start with "[label] ", without it.
std::string SevLinesOf(const std::string& out, const std::string& label) {
  const std::string tag = "[" + label + "] ";
  std::string lines;
  for (const std::string& line : testsupport::SplitLines(out)) {
    if (line.rfind(tag, 0) == 0) lines += line.substr(tag.size()) + "\n";
  }
  return lines;
}

size_t SevCount(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SeveralStreams, StreamsFileErrorsNameTheFileAndLine) {
  const struct {
    const char* text;
    const char* says;  // after -streams "PATH":
  } cases[] = {
      {"a b c\n", " line 1: expected an optional label and one input, found 3 words"},
      {"# stations\n\nx ntrip://h:0/m\n", " line 3: the port is not a number from 1 to 65535"},
      {"one a.rtcm\n  # again\none b.rtcm\n", " line 3: the label \"one\" names another input"},
      {"a.rtcm\nntrip://127.0.0.1:2101/\n",
       " line 2: ntrip://127.0.0.1:2101/ lists a caster's streams"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SevStreamsFile f(c.text);
    const auto cl = app::ParseCommandLine(std::vector<std::string>{"-streams", f.path});
    ASSERT_FALSE(cl.ok());
    EXPECT_EQ(cl.status().message().find("-streams \"" + f.path + "\":" + c.says), 0u)
        << cl.status().message();
  }
  const auto missing = testsupport::RunTool({"-streams", "no-such-streams-file"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "rtcmscope: -streams \"no-such-streams-file\": expected a readable file\n"
            "try 'rtcmscope -h'\n");
}

TEST(SeveralStreams, LabelsComeFromTheFileElseTheNameAndStayUnique) {
  const SevStreamsFile f("# comment\n\n  base1   a.rtcm  # near the mast\r\nb/c.rtcm\n");
  const auto cl = app::ParseCommandLine(std::vector<std::string>{
      "-rtcmfile", "d/c.rtcm", "-streams", f.path, "-rtcmfile", "ntrip://u:secret@h:2101/MP1"});
  ASSERT_TRUE(cl.ok()) << cl.status();
  std::vector<std::string> labels;
  for (const app::StreamInput& s : cl.value().config.streams) labels.push_back(s.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"c.rtcm", "base1", "c.rtcm#2", "MP1"}));
  EXPECT_EQ(cl.value().config.streams[3].name.Shown(), "ntrip://u@h:2101/MP1");
  EXPECT_TRUE(cl.value().config.Several());
  // What names one file for the whole run cannot serve several inputs.
  const auto html = app::ParseCommandLine(
      std::vector<std::string>{"-rtcmfile", "a.rtcm", "-rtcmfile", "b.rtcm", "-html", "p.html"});
  EXPECT_FALSE(html.ok());
  const auto filter = app::ParseCommandLine(
      std::vector<std::string>{"-rtcmfile", "a.rtcm", "-mount-filter", "RTCM 3"});
  EXPECT_FALSE(filter.ok());
}

TEST(SeveralStreams, MountFilterMatchesFormatDetailsOrSystemsIgnoringCase) {
  input::CasterStream s;
  s.format = "RTCM 3.2";
  s.format_details = "1004(1),1005(10),1077(1)";
  s.systems = "GPS+GLO+GAL";
  for (const char* keeps : {"", "rtcm 3", "1077", "GPS+GLO", "gal"}) {
    EXPECT_TRUE(app::MountFilterKeeps(s, keeps)) << keeps;
  }
  for (const char* drops : {"RTCM 2", "GPS+GAL", "BDS"}) {
    EXPECT_FALSE(app::MountFilterKeeps(s, drops)) << drops;
  }
}

// The exposition format allows one group per metric: the streams' samples
// join under one HELP and TYPE.
TEST(SeveralStreams, MetricsOfAllStreamsShareEachMetricsHeading) {
  app::MetricsHub hub;
  auto a = std::make_shared<app::StreamMetrics>(app::StreamLabels{"MP1", "MP1", "h:2101"});
  auto b = std::make_shared<app::StreamMetrics>(app::StreamLabels{"MP2", "MP2", "h:2101"});
  a->AddBytes(10);
  b->AddBytes(20);
  hub.Add(a);
  hub.Add(b);
  const std::string text = hub.Exposition(app::StreamMetrics::Clock::now());
  EXPECT_EQ(SevCount(text, "# TYPE rtcmscope_bytes_total counter\n"), 1u);
  const size_t type = text.find("# TYPE rtcmscope_bytes_total");
  const size_t one =
      text.find("rtcmscope_bytes_total{stream=\"MP1\",mountpoint=\"MP1\",caster=\"h:2101\"} 10\n");
  const size_t two =
      text.find("rtcmscope_bytes_total{stream=\"MP2\",mountpoint=\"MP2\",caster=\"h:2101\"} 20\n");
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(two, std::string::npos) << text;
  EXPECT_LT(type, one);
  EXPECT_EQ(text.find("# ", one), text.find("# ", two)) << "both samples before the next metric";
  // Every metric of one stream is there, in its order.
  const std::string single = a->Exposition(app::StreamMetrics::Clock::now());
  EXPECT_EQ(app::MergeExpositions({single}), single);
}

// Each stream's lines, its label taken off, are the lines of that input read
// alone; each stream's JSON objects are its own with "stream" added.
TEST(SeveralStreams, TwoFilesGiveEachItsOwnLabelledReportAndJson) {
  const std::string start = "2022-12-13 01:09:00";
  const std::string dir = testsupport::MakeTempDir("several");
  const SevStreamsFile f("SEPT " + SevData("sept.rtcm") + "\n");
  const auto both =
      testsupport::RunTool({"-rtcmfile", SevData("msm7.rtcm"), "-streams", f.path, "-rtcm-start",
                            start, "-summary", "-json", dir + "/both.jsonl"});
  ASSERT_EQ(both.status, 0) << both.err;
  for (const auto& [label, file] :
       std::map<std::string, std::string>{{"msm7.rtcm", "msm7.rtcm"}, {"SEPT", "sept.rtcm"}}) {
    SCOPED_TRACE(label);
    const auto alone = testsupport::RunTool({"-rtcmfile", SevData(file), "-rtcm-start", start,
                                             "-summary", "-json", dir + "/alone.jsonl"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string mine = SevLinesOf(both.out, label);
    const std::string heading = "summary of stream " + label + ": " + SevData(file);
    ASSERT_EQ(SevCount(mine, heading), 1u);
    std::string withoutHeading;
    for (const std::string& line : testsupport::SplitLines(mine)) {
      if (line.find(heading) == std::string::npos) withoutHeading += line + "\n";
    }
    // Compared whole, shown in part: the reports are thousands of lines.
    const std::string a = testsupport::MaskClock(withoutHeading);
    const std::string b = testsupport::MaskClock(alone.out);
    EXPECT_TRUE(a == b) << a.substr(0, 1500) << "\n---\n" << b.substr(0, 1500);
    std::string json;
    const std::string key = "\"stream\":\"" + label + "\",";
    for (const std::string& line :
         testsupport::SplitLines(testsupport::Slurp(dir + "/both.jsonl"))) {
      const size_t at = line.find(key);
      if (at == 7) json += line.substr(0, at) + line.substr(at + key.size()) + "\n";
    }
    const std::string aloneJson = testsupport::Slurp(dir + "/alone.jsonl");
    EXPECT_FALSE(json.empty());
    EXPECT_TRUE(json == aloneJson) << json.substr(0, 1500) << "\n---\n"
                                   << aloneJson.substr(0, 1500);
  }
  // Every line names its stream.
  const auto lines = testsupport::SplitLines(both.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("[", 0) != 0; }),
            0);
  std::filesystem::remove_all(dir);
}

TEST(SeveralStreams, ChecksGiveEachStreamItsVerdictsAndStatus4WhenAnyFails) {
  const auto r =
      testsupport::RunTool({"-rtcmfile", SevData("msm7.rtcm"), "-rtcmfile", SevData("sept.rtcm"),
                            "-quiet", "-check", "completeness>=0,slips/h<=100000,sats-min>=2"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("[sept.rtcm] rtcmscope: check sats-min>=2: 1, failed\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("[msm7.rtcm] rtcmscope: check sats-min>=2: 3"), std::string::npos);
  EXPECT_EQ(r.err.find("[msm7.rtcm] rtcmscope: check sats-min>=2: 3, failed"), std::string::npos);
}

// 200 mountpoints of one caster, one of them stalled for good: every other
// stream gets every frame sent and ends while the stalled one still waits, so
// nothing of it held them back (no clock in the judgement).
TEST(SeveralStreams, CasterOf200MountpointsEachStreamGetsWhatWasSent) {
  if (!testsupport::LiveChild::kCanInterrupt) GTEST_SKIP() << "the run needs an interrupt to end";
  const std::string bytes = testsupport::Slurp(SevData("msm7.rtcm"));
  constexpr int kMounts = 200;
  std::string table;
  std::map<std::string, CasterScript> byMount;
  for (int i = 0; i < kMounts; ++i) {
    const std::string mp = "MP" + std::to_string(1000 + i);
    table += "STR;" + mp + ";X;RTCM 3.3;1077(1);2;GPS+GLO;N;FIN;61.6;24.2;0;0;g;none;B;N;0;\r\n";
    CasterScript s{true, "ICY 200 OK\r\n", testsupport::Pieces(bytes, 4000),
                   std::chrono::milliseconds(20)};
    if (i == 7) {
      s.pieces.clear();
      s.hold = true;  // stalled: the answer, then silence
    }
    byMount[mp] = s;
  }
  table += "STR;RAW;X;RAW;;2;GPS;N;FIN;61.6;24.2;0;0;g;none;B;N;0;\r\nENDSOURCETABLE\r\n";
  byMount[""] = CasterScript{true, "SOURCETABLE 200 OK\r\n\r\n" + table};
  TestCaster caster({CasterScript{}}, byMount);
  testsupport::LiveChild tool({"-rtcmfile", caster.Url("*"), "-mount-filter", "rtcm 3", "-summary",
                               "-quiet", "-no-reconnect", "-timeout", "3600"});
  const std::string good = "good frames       182 (";
  // Every stream but the stalled one ends (its caster closes) and says its summary.
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return SevCount(tool.Out(), "summary of stream ") == kMounts - 1; },
      std::chrono::seconds(300)))
      << tool.Err();
  EXPECT_EQ(SevCount(tool.Out(), "summary of stream MP1007"), 0u);
  tool.Interrupt();
  EXPECT_EQ(tool.Wait(std::chrono::seconds(60)), 130) << tool.Err();
  const std::string out = tool.Out();
  for (int i = 0; i < kMounts; ++i) {
    const std::string mp = "MP" + std::to_string(1000 + i);
    const std::string mine = SevLinesOf(out, mp);
    SCOPED_TRACE(mp);
    if (i == 7) {
      EXPECT_EQ(SevCount(mine, "good frames       0 ("), 1u) << mine;
    } else {
      EXPECT_EQ(SevCount(mine, good), 1u) << mine.substr(0, 2000);
    }
  }
  EXPECT_EQ(SevCount(out, "summary of stream RAW"), 0u);
}

}  // namespace
