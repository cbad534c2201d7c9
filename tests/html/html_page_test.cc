// -html: the page of a real capture opened in a headless browser, texts from
// the stream shown as text, the page valid HTML, rewritten whole while a live
// stream runs, and its time columns bounded whatever the input's length.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "gnss/msm_header.h"
#include "html/page_data.h"
#include "html/page_writer.h"
#include "support/live_child.h"
#include "support/rtcm_build.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"
#include "support/test_caster.h"
#include "support/test_paths.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using testsupport::RunProgram;
using testsupport::RunTool;
using testsupport::Slurp;

constexpr const char* kHtmlCapture = "20221213-010900.rtcm";
constexpr const char* kHtmlCaptureStart = "2022-12-13 01:09:00";

std::string HtmlDataPath(const std::string& name) {
  return std::string(RTCMSCOPE_TEST_DATA_DIR) + "/" + name;
}

// A program on PATH; empty where there is none (and always on Windows, where
// the browser and tidy of these tests are not installed).
std::string HtmlProgram(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return {};
#else
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const auto p = std::filesystem::path(dirs.substr(start, colon - start)) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
    start = colon + 1;
  }
  return {};
#endif
}

// The data block of a page.
json HtmlPageData(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"data\">";
  const size_t a = page.find(open);
  const size_t b = page.find("</script>", a);
  if (a == std::string::npos || b == std::string::npos) return json();
  return json::parse(page.substr(a + open.size(), b - a - open.size()), nullptr, false);
}

struct HtmlRendered {
  std::string dom;
  std::vector<std::string> consoleLines;  // what the page's script said
};

// The page after its script ran in headless Chromium, and what went to the
// console; a screenshot too when `png` is given.
HtmlRendered HtmlRender(const std::string& chromium, const std::string& page,
                        const std::string& png = "") {
  const std::vector<std::string> common = {"--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-background-networking",
                                           "--enable-logging=stderr",
                                           "--v=0",
                                           "--virtual-time-budget=10000",
                                           "--window-size=1280,2400",
                                           "--hide-scrollbars"};
  std::vector<std::string> args = common;
  args.push_back("--dump-dom");
  args.push_back("file://" + page);
  const testsupport::ToolRun r = RunProgram(chromium, args);
  HtmlRendered out{r.out, {}};
  for (const std::string& l : testsupport::SplitLines(r.err)) {
    if (l.find(":CONSOLE") != std::string::npos || l.find("Uncaught") != std::string::npos) {
      out.consoleLines.push_back(l);
    }
  }
  if (!png.empty()) {
    args = common;
    args.push_back("--screenshot=" + png);
    args.push_back("file://" + page);
    RunProgram(chromium, args);
  }
  return out;
}

// data-* attributes of every <figure>, by its <h2> title.
std::map<std::string, std::map<std::string, std::string>> HtmlFigures(const std::string& dom) {
  std::map<std::string, std::map<std::string, std::string>> out;
  static const std::regex fig(R"(<figure([^>]*)>\s*<h2>([^<]*)</h2>)");
  static const std::regex attr(R"#(data-([a-z-]+)="([^"]*)")#");
  for (std::sregex_iterator it(dom.begin(), dom.end(), fig), end; it != end; ++it) {
    const std::string attrs = (*it)[1];
    auto& m = out[(*it)[2]];
    for (std::sregex_iterator a(attrs.begin(), attrs.end(), attr); a != end; ++a) {
      m[(*a)[1]] = (*a)[2];
    }
  }
  return out;
}

// Every src or href of the rendered page points inside it.
std::vector<std::string> HtmlOutsideRefs(const std::string& dom) {
  std::vector<std::string> out;
  static const std::regex ref(R"#(\b(?:src|href)="([^"]*)")#");
  for (std::sregex_iterator it(dom.begin(), dom.end(), ref), end; it != end; ++it) {
    const std::string v = (*it)[1];
    if (v.rfind("data:", 0) != 0 && v.rfind("#", 0) != 0) out.push_back(v);
  }
  return out;
}

// tidy's error lines (warnings aside) about a page.
std::string HtmlTidyErrors(const std::string& tidy, const std::string& page) {
  const testsupport::ToolRun r = RunProgram(tidy, {"-q", "-e", page});
  std::string errors;
  for (const std::string& l : testsupport::SplitLines(r.err)) {
    if (l.find("Error:") != std::string::npos) errors += l + "\n";
  }
  if (r.status >= 2 && errors.empty()) errors = "status " + std::to_string(r.status) + r.err;
  return errors;
}

TEST(HtmlPage, RealCaptureDrawsEveryChartInTheBrowser) {
  const std::string chromium = HtmlProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH to open the page in";
  const std::string dir = testsupport::MakeTempDir("rtcmscope-html");
  const std::string page = dir + "/page.html";
  const std::string lines = dir + "/lines.json";
  const auto run =
      RunTool({"-rtcmfile", HtmlDataPath(kHtmlCapture), "-rtcm-start", kHtmlCaptureStart, "-quiet",
               "-html", page, "-json", lines, "-summary", "-check", "default"});
  ASSERT_TRUE(run.status == 0 || run.status == 4) << run.err;  // 4: a threshold failed

  // What the page should hold, from the JSON lines of the same run.
  std::set<int> msgs;
  std::set<std::pair<std::string, std::string>> signals;
  std::set<std::string> placed;  // satellites with an elevation
  size_t frames = 0;
  size_t slips = 0;
  json completeness;  // the summary's, per system and signal
  for (const std::string& l : testsupport::SplitLines(Slurp(lines))) {
    const json j = json::parse(l);
    if (j.value("kind", "") == "slip") ++slips;
    if (j.value("kind", "") == "summary") completeness = j.at("sky").at("completeness");
    if (j.value("kind", "") != "frame") continue;
    ++frames;
    msgs.insert(j.at("msg").get<int>());
    if (j.contains("cells")) {
      for (const json& c : j.at("cells")) signals.emplace(c.at("sat"), c.at("sig"));
    }
    if (j.contains("sats")) {
      for (const json& sat : j.at("sats")) {
        if (sat.contains("el")) placed.insert(sat.at("sat").get<std::string>());
      }
    }
  }
  ASSERT_GT(signals.size(), 100u);
  ASSERT_GT(slips, 0u);
  size_t systems = 0, systemSignals = 0;
  for (const auto& [letter, bySignal] : completeness.items()) {
    if (letter == "all") continue;
    ++systems;
    systemSignals += bySignal.size();  // its "all" and each signal
  }
  const std::string err = run.err;
  const size_t verdicts = testsupport::CountContaining(err, "rtcmscope: check ");
  const size_t failed = testsupport::CountContaining(err, ", failed");

  const std::string png = dir + "/page.png";
  const std::string shot =
      std::getenv("RTCMSCOPE_HTML_SCREENSHOT") ? std::getenv("RTCMSCOPE_HTML_SCREENSHOT") : png;
  const HtmlRendered r = HtmlRender(chromium, page, shot);
  ASSERT_NE(r.dom.find("data-rendered=\"yes\""), std::string::npos) << r.dom.substr(0, 2000);
  EXPECT_TRUE(r.consoleLines.empty()) << r.consoleLines.front();
  EXPECT_TRUE(HtmlOutsideRefs(r.dom).empty()) << HtmlOutsideRefs(r.dom).front();

  auto figs = HtmlFigures(r.dom);
  auto num = [&](const std::string& fig, const std::string& key) -> long {
    auto f = figs.find(fig);
    if (f == figs.end() || !f->second.count(key)) return -1;
    return std::stol(f->second.at(key));
  };
  EXPECT_EQ(num("The stream at a glance", "points"), static_cast<long>(frames));
  EXPECT_EQ(num("Message timeline", "series"), static_cast<long>(msgs.size()));
  EXPECT_EQ(num("Message timeline", "points"), static_cast<long>(frames));
  EXPECT_EQ(num("Satellite tracking", "series"), static_cast<long>(signals.size()));
  EXPECT_GE(num("Satellite tracking", "points"), static_cast<long>(signals.size()));
  // GPS, GLONASS, Galileo, QZSS, BeiDou and NavIC, as the summary lists them.
  EXPECT_EQ(num("Satellites per system and epoch", "series"), 6);
  EXPECT_EQ(num("CNR per satellite and signal", "series"), static_cast<long>(signals.size()));
  EXPECT_GT(num("CNR per satellite and signal", "points"), 5000);
  // The sections' parts: every satellite the JSON lines place in the sky has a
  // track (those never tracked too), and the systems' completeness and the
  // signals' multipath are drawn.
  EXPECT_GE(num("Sky plot", "series"), static_cast<long>(placed.size()));
  EXPECT_GT(num("Sky plot", "points"), 0);
  // Tracks coloured by CNR where the satellite was observed; a slip marks a
  // track's point once however many of its signals slipped there.
  EXPECT_GT(num("Sky plot", "cnr-points"), 0);
  EXPECT_LE(num("Sky plot", "cnr-points"), num("Sky plot", "points"));
  EXPECT_GT(num("Sky plot", "slips"), 0);
  EXPECT_LE(num("Sky plot", "slips"), static_cast<long>(slips));
  EXPECT_EQ(num("Completeness", "series"), static_cast<long>(systems));
  EXPECT_EQ(num("Completeness", "points"), static_cast<long>(systemSignals));
  ASSERT_EQ(verdicts, 4u) << err;  // the defaults
  EXPECT_EQ(num("The stream at a glance", "checks"), static_cast<long>(verdicts));
  EXPECT_EQ(num("The stream at a glance", "checks-failed"), static_cast<long>(failed));
  EXPECT_GT(num("Code multipath (RMS)", "points"), 100);
  EXPECT_FALSE(figs.count("Latency over time") || figs.count("Latency"))
      << "a file is no live input";

  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(shot, ec), 20000u) << shot;
  if (const std::string tidy = HtmlProgram("tidy"); !tidy.empty()) {
    EXPECT_EQ(HtmlTidyErrors(tidy, page), "");
  }
  std::filesystem::remove_all(dir, ec);
}

// The link's and -check's parts, as the sections hand them over, drawn in the
// browser: a line per system, outages shaded (an open one up to the writing),
// the verdicts in the overview.
TEST(HtmlPage, LiveExtrasDrawLatencyPerSystemOutagesAndVerdicts) {
  const std::string chromium = HtmlProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH to open the page in";
  html::PageData data("caster:2101/MNT", true);
  const int64_t t0 = 1765000000000;
  html::PageExtras x;
  x.latency = {{"GPS", {{t0, 0.8}, {t0 + 10000, 1.1}, {t0 + 20000, 0.9}}},
               {"GAL", {{t0 + 10000, 1.4}, {t0 + 20000, 1.2}}}};
  x.outages = {{0, t0 + 11000, t0 + 15000, false}, {1077, t0 + 18000, 0, true}};
  x.checks = {{"check completeness>=95: 97.1, passed", false, true},
              {"check outages=0: 2, failed", true, true},
              {"check slips/h<=10: not measured", false, false}};
  const int64_t written = t0 + 25000;
  const json j = json::parse(data.Json(x, written));
  // The open outage lasts until the page was written.
  ASSERT_EQ(j["extras"]["outages"].size(), 2u);
  EXPECT_EQ(j["extras"]["outages"][1]["end"], written);
  EXPECT_TRUE(j["extras"]["outages"][1]["open"].get<bool>());

  const std::string dir = testsupport::MakeTempDir("rtcmscope-html-extras");
  const std::string page = dir + "/page.html";
  testsupport::WriteFileBytes(page, html::PageText(data.Json(x, written)));
  const HtmlRendered r = HtmlRender(chromium, page);
  ASSERT_NE(r.dom.find("data-rendered=\"yes\""), std::string::npos) << r.dom.substr(0, 2000);
  EXPECT_TRUE(r.consoleLines.empty()) << r.consoleLines.front();
  auto figs = HtmlFigures(r.dom);
  EXPECT_EQ(figs["Latency over time"]["series"], "2");
  EXPECT_EQ(figs["Latency over time"]["points"], "5");
  EXPECT_EQ(figs["Latency over time"]["outages"], "2");
  EXPECT_NE(r.dom.find("<rect class=\"outage-nodata\" x="), std::string::npos);
  EXPECT_NE(r.dom.find("<rect class=\"outage-silent\" x="), std::string::npos);
  EXPECT_EQ(figs["The stream at a glance"]["checks"], "3");
  EXPECT_EQ(figs["The stream at a glance"]["checks-failed"], "1");
  EXPECT_NE(r.dom.find("class=\"text failed\">check outages=0: 2, failed<"), std::string::npos);
  EXPECT_NE(r.dom.find("class=\"text passed\">check completeness&gt;=95: 97.1, passed<"),
            std::string::npos);
  EXPECT_NE(r.dom.find("class=\"text\">check slips/h&lt;=10: not measured<"), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A 1033 whose descriptors carry markup, quotes and invalid UTF-8.
std::vector<uint8_t> HtmlHostile1033(const std::vector<std::string>& texts) {
  testsupport::BitWriter w;
  w.Put(1033, 12).Put(7, 12);
  for (size_t i = 0; i < texts.size(); ++i) {
    w.Put(texts[i].size(), 8).PutBytes(texts[i]);
    if (i == 0) w.Put(0, 8);
  }
  return testsupport::MakeFrame(w.Bytes());
}

// A 1029 text of `text`'s bytes.
std::vector<uint8_t> HtmlHostile1029(const std::string& text) {
  testsupport::BitWriter w;
  w.Put(1029, 12).Put(7, 12).Put(59925, 16).Put(3600, 17).Put(text.size(), 7);
  w.Put(text.size(), 8).PutBytes(text);
  return testsupport::MakeFrame(w.Bytes());
}

TEST(HtmlPage, StreamTextsAreShownAsText) {
  const std::string dir = testsupport::MakeTempDir("rtcmscope-html-texts");
  const std::string antenna = "</script><script>document.title='owned'</script>";
  const std::string receiver = "RX \"quoted\" 'single' & <!-- \xFF\xC3 end";
  std::string bytes = testsupport::CaptureText(kHtmlCapture);
  const auto frame = HtmlHostile1033({antenna, "SN1", receiver, "FW<b>", "RS"});
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  const auto text1029 = HtmlHostile1029("<img src=x onerror=alert(1)> \"1029\"");
  bytes.insert(bytes.end(), text1029.begin(), text1029.end());
  const std::string input = dir + "/hostile.rtcm";
  testsupport::WriteFileBytes(input, bytes);
  const std::string page = dir + "/page.html";
  const auto run =
      RunTool({"-rtcmfile", input, "-rtcm-start", kHtmlCaptureStart, "-quiet", "-html", page});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = Slurp(page);
  // One script element of data and one of ours, nothing the stream opened.
  EXPECT_EQ(testsupport::CountContaining(text, "<script"), 2u);
  const json data = HtmlPageData(text);
  ASSERT_TRUE(data.is_object());
  std::string stations = data["overview"]["stations"].dump();
  EXPECT_NE(stations.find("document.title='owned'"), std::string::npos) << stations;
  EXPECT_NE(stations.find("\\\"quoted\\\""), std::string::npos) << stations;

  if (const std::string tidy = HtmlProgram("tidy"); !tidy.empty()) {
    EXPECT_EQ(HtmlTidyErrors(tidy, page), "");
  }
  const std::string chromium = HtmlProgram("chromium");
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH to open the page in";
  const HtmlRendered r = HtmlRender(chromium, page);
  ASSERT_NE(r.dom.find("data-rendered=\"yes\""), std::string::npos);
  EXPECT_TRUE(r.consoleLines.empty()) << r.consoleLines.front();
  // Shown as the characters they are: escaped in the DOM, the invalid bytes
  // as replacement characters; the title is the page's own.
  EXPECT_NE(r.dom.find("&lt;/script&gt;&lt;script&gt;document.title='owned'&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(r.dom.find("RX \"quoted\" 'single' &amp; &lt;!-- \xEF\xBF\xBD\xEF\xBF\xBD end"),
            std::string::npos);
  EXPECT_NE(r.dom.find("&lt;img src=x onerror=alert(1)&gt; \"1029\""), std::string::npos);
  EXPECT_EQ(r.dom.find("<img"), std::string::npos);
  EXPECT_EQ(r.dom.find("<title>owned"), std::string::npos);
  EXPECT_NE(r.dom.find("<title>rtcmscope: "), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

gnss::AnalysisEvent HtmlMsmEvent(gnss::FrameInfo& f, util::Time t, uint16_t msgid) {
  f.msgid = msgid;
  f.time = t;
  gnss::AnalysisEvent e;
  e.kind = gnss::EventKind::kFrame;
  e.frame = &f;
  return e;
}

TEST(HtmlPage, ColumnsStayBoundedAndCountsSurviveMerging) {
  // Frames with a time of their own, one a second for two days, and a 1005 each
  // minute that takes the time before it.
  html::PageData data("test", false);
  gnss::RtcmRawMsmHeader header{};
  gnss::FrameInfo msm, station;
  msm.msmHeader = &header;
  const util::Time t0 = util::Time::FromCivil(2024, 3, 1);
  uint64_t frames = 0;
  // Before any time: counted at the first one.
  data.OnEvent(HtmlMsmEvent(station, t0, 1005));
  ++frames;
  for (int s = 0; s < 2 * 86400; ++s) {
    data.OnEvent(HtmlMsmEvent(msm, t0.AddSeconds(s), 1077));
    ++frames;
    if (s % 60 == 0) {
      data.OnEvent(HtmlMsmEvent(station, t0.AddSeconds(s), 1005));
      ++frames;
    }
  }
  EXPECT_LE(data.Columns(), html::PageData::kMaxColumns);
  EXPECT_GE(data.Columns(), html::PageData::kMaxColumns / 2);
  EXPECT_EQ(data.WidthMs() % html::PageData::kBaseWidthMs, 0);
  const json j = json::parse(data.Json({}, 0));
  uint64_t counted = 0;
  for (const json& m : j["messages"]) {
    EXPECT_EQ(m["counts"].size(), data.Columns());
    for (uint64_t n : m["counts"]) counted += n;
    EXPECT_TRUE(m["gaps"].empty()) << m["msg"];
  }
  EXPECT_EQ(counted, frames);
  EXPECT_EQ(j["columns"]["n"], data.Columns());
}

TEST(HtmlPage, AFailedWriteIsSaidOnceAndTheRunGoesOn) {
  const std::string dir = testsupport::MakeTempDir("rtcmscope-html-gone");
  const std::string page = dir + "/sub/page.html";  // no such directory
  html::PageWriter w(page);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w.Write("<p>x</p>"));
  EXPECT_FALSE(w.Write("<p>y</p>"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testsupport::CountContaining(err, "rtcmscope: cannot write the HTML page"), 1u) << err;
  EXPECT_NE(err.find(page), std::string::npos) << err;
  std::filesystem::create_directory(dir + "/sub");
  EXPECT_TRUE(w.Write("<p>z</p>"));
  EXPECT_EQ(Slurp(page), "<p>z</p>");
  EXPECT_FALSE(std::filesystem::exists(page + ".tmp"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(HtmlPage, LiveStreamPageIsRewrittenAndAlwaysWhole) {
  const std::string bytes = testsupport::CaptureText("javad.rtcm");
  const size_t frames = testsupport::GoodFrameCount(bytes);
  // About four seconds of stream.
  auto pieces = testsupport::Pieces(bytes, std::max<size_t>(bytes.size() / 80, 1));
  testsupport::TestCaster caster({{true, "ICY 200 OK\r\n", pieces, 50ms, true}});
  const std::string dir = testsupport::MakeTempDir("rtcmscope-html-live");
  const std::string page = dir + "/live.html";
  testsupport::LiveChild tool({"-rtcmfile", caster.Url("MNT"), "-rtcm-start", "2020-01-01",
                               "-quiet", "-html", page, "-html-every", "0.3"});
  std::set<uint64_t> seen;  // frame counts of the pages read
  uint64_t reads = 0;
  const auto until = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < until) {
    const std::string text = Slurp(page);
    if (!text.empty()) {
      ++reads;
      ASSERT_EQ(text.substr(text.size() - 8), "</html>\n") << "read " << reads << " cut short";
      const json data = HtmlPageData(text);
      ASSERT_TRUE(data.is_object()) << "read " << reads;
      EXPECT_TRUE(data["overview"]["live"].get<bool>());
      seen.insert(data["overview"]["frames"].get<uint64_t>());
      if (seen.count(frames)) break;
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(seen.size(), 3u) << "pages with different frame counts while the stream ran";
  EXPECT_TRUE(seen.count(frames)) << "the last page has every frame";
  tool.Interrupt();
  tool.Wait(20s);
  // The page written at the end is whole too, and keeps every frame.
  const json last = HtmlPageData(Slurp(page));
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(last["overview"]["frames"].get<uint64_t>(), frames);
  // A live input's latency: a line per system, a point each time the page was
  // made (the median since the point before).
  ASSERT_GE(last["extras"]["latency"].size(), 1u);
  for (const json& l : last["extras"]["latency"]) {
    EXPECT_GE(l["points"].size(), 1u) << l["sys"];
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
