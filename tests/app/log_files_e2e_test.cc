// The built tool with a log.xml: report lines in rotated files, the lookup
// order of the configuration, and the fallback when it cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/report_text.h"
#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testsupport::WriteFileBytes;

std::string LogXml(const std::string& filters) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logging>\n" + filters + "</logging>\n";
}

std::string FileFilter(const std::string& filename, const std::string& extra = "") {
  return "<filter enabled=\"true\"><type>file</type><level>FINEST</level>"
         "<property name=\"filename\">" +
         filename +
         "</property>"
         "<property name=\"format\">[%L] %M</property>" +
         extra + "</filter>\n";
}

// Runs `binary` with `args` in `cwd`.
testsupport::ToolRun RunBinary(const std::string& binary, const std::vector<std::string>& args,
                               const std::string& cwd) {
  return testsupport::RunProgram(binary, args, cwd);
}

class LogFilesE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("rtcmscope-e2e"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Sub(const std::string& name) {
    const fs::path p = fs::path(dir_) / name;
    fs::create_directories(p);
    return p.string();
  }
  std::string dir_;
};

TEST_F(LogFilesE2ETest, EveryReportLineOnceAcrossTheFileAndItsBackups) {
  const std::string data = testsupport::DataPath("week-rollover-STR17.rtcm3");
  const std::vector<std::string> args = {"-rtcmfile", data, "-rtcm-start", "2020-12-01"};

  const std::string files = Sub("files");
  WriteFileBytes(fs::path(files) / "log.xml",
                 LogXml(FileFilter("logs/report.log", "<property name=\"maxsize\">1M</property>")));
  const auto run = testsupport::RunTool(args, files);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");  // nothing configured for the console

  // The same lines through a console filter of the same pattern, for comparison.
  const std::string console = Sub("console");
  WriteFileBytes(fs::path(console) / "log.xml",
                 LogXml("<filter><type>console</type><level>FINEST</level>"
                        "<property name=\"format\">[%L] %M</property></filter>\n"));
  const auto ref = testsupport::RunTool(args, console);
  ASSERT_EQ(ref.status, 0) << ref.err;

  // Oldest backup first, the current file last.
  const fs::path base = fs::path(files) / "logs" / "report.log";
  std::string all;
  int backups = 0;
  for (int n = 100; n >= 1; --n) {
    const fs::path f = base.string() + "." + std::to_string(n);
    if (!fs::exists(f)) continue;
    ++backups;
    const std::string part = testsupport::Slurp(f.string());
    // A file is closed by the record that takes it to 1M.
    EXPECT_GE(part.size(), 1024u * 1024u) << f;
    EXPECT_LT(part.size(), 1024u * 1024u + 64 * 1024u) << f;
    all += part;
  }
  ASSERT_TRUE(fs::exists(base));
  all += testsupport::Slurp(base.string());
  EXPECT_FALSE(fs::exists(base.string() + ".101"));
  EXPECT_GE(backups, 10);

  const auto frames = testsupport::ScanFrames(testsupport::ReadAll(data));
  EXPECT_EQ(testsupport::CountContaining(all, "raw:"), frames.good);
  const std::string a = testsupport::BlankClockFigures(all),
                    b = testsupport::BlankClockFigures(ref.out);
  EXPECT_TRUE(a == b) << "file bytes " << a.size() << ", console bytes " << b.size()
                      << ", first difference at "
                      << (std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// The raw lines of `text`, sorted, from the lines that start with `tag`.
std::vector<std::string> SortedRawLines(const std::string& text, const std::string& tag) {
  std::vector<std::string> out;
  for (const std::string& l : testsupport::SplitLines(text)) {
    if (l.rfind(tag, 0) == 0 && l.find("raw:") != std::string::npos)
      out.push_back(l.substr(tag.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(LogFilesE2ETest, TwoRunsAtOnceOnOneLogFileLoseNothingAndShareNoFile) {
  const std::string data = testsupport::DataPath("week-rollover-STR17.rtcm3");
  const std::vector<std::string> args = {"-rtcmfile", data, "-rtcm-start", "2020-12-01"};
  const std::string console = Sub("console");
  WriteFileBytes(fs::path(console) / "log.xml",
                 LogXml("<filter><type>console</type><level>FINEST</level>"
                        "<property name=\"format\">%M</property></filter>\n"));
  const auto ref = testsupport::RunTool(args, console);
  ASSERT_EQ(ref.status, 0) << ref.err;
  const std::vector<std::string> want = SortedRawLines(ref.out, "");
  ASSERT_GT(want.size(), 9000u);

  // Both runs write one file name, each with its own tag before every line;
  // 512K makes each run rotate about 50 times.
  const fs::path logs = fs::path(dir_) / "logs";
  const std::string tags[2] = {"A ", "B "};
  std::string work[2];
  for (int r = 0; r < 2; ++r) {
    work[r] = Sub(tags[r].substr(0, 1));
    WriteFileBytes(fs::path(work[r]) / "log.xml",
                   LogXml("<filter><type>file</type><level>FINEST</level>"
                          "<property name=\"filename\">" +
                          testsupport::Utf8(logs / "report.log") +
                          "</property>"
                          "<property name=\"format\">" +
                          tags[r] +
                          "%M</property>"
                          "<property name=\"maxsize\">512K</property></filter>\n"));
  }
  // A race shows in some trials only (today: lines lost in about half the
  // pairs, a file with both runs' lines in a third).
  constexpr int kTrials = 4;
  for (int trial = 0; trial < kTrials; ++trial) {
    fs::remove_all(logs);
    testsupport::ToolRun runs[2];
    std::thread second([&] { runs[1] = testsupport::RunTool(args, work[1]); });
    runs[0] = testsupport::RunTool(args, work[0]);
    second.join();

    std::string all[2];
    int files = 0;
    for (const auto& e : fs::directory_iterator(logs)) {
      const std::string text = testsupport::Slurp(e.path().string());
      ++files;
      const size_t a = SortedRawLines(text, tags[0]).size(),
                   b = SortedRawLines(text, tags[1]).size();
      EXPECT_TRUE(a == 0 || b == 0) << "trial " << trial << ": " << e.path() << " has " << a
                                    << " lines of one run, " << b << " of the other";
      all[a > 0 ? 0 : 1] += text;
    }
    for (int r = 0; r < 2; ++r) {
      EXPECT_EQ(runs[r].status, 0) << runs[r].err;
      // At most once: the run that found the name taken says where it writes instead.
      EXPECT_LE(testsupport::SplitLines(runs[r].err).size(), 1u) << runs[r].err;
      EXPECT_EQ(runs[r].err.find("FileLogWriter("), runs[r].err.empty() ? std::string::npos : 0)
          << runs[r].err;
      const std::vector<std::string> got = SortedRawLines(all[r], tags[r]);
      EXPECT_TRUE(got == want) << "trial " << trial << ", run " << tags[r] << ": " << got.size()
                               << " raw lines of " << want.size() << " in " << files << " files";
    }
    if (HasFailure()) break;
  }
}

TEST_F(LogFilesE2ETest, ConfigurationMistakesAreSaidAndTheReportStillComesOut) {
  const std::string data = testsupport::DataPath("msm7.rtcm");
  const size_t good = testsupport::ScanFrames(testsupport::ReadAll(data)).good;
  const std::string warn = "LoadConfiguration: Warning: ";
  const std::string noFilter =
      warn + "No usable filter in log.xml: writing to the console as without a configuration\n";
  const auto notSize = [&](const std::string& name, const std::string& value) {
    return warn + "Property \"" + name +
           "\" of filter 1 (file \"logs/app.log\") in log.xml is not a size "
           "(digits and an optional K, M or G): \"" +
           value + "\"; 0 is used\n";
  };
  const auto sized = [](const std::string& name, const std::string& value) {
    return FileFilter("logs/app.log", "<property name=\"" + name + "\">" + value + "</property>");
  };
  struct Case {
    std::string name;
    std::string xml;  // the whole log.xml
    std::string err;  // all of standard error
    std::string out;  // where the report goes: "console", or a file of the working directory
    bool message;     // whether its lines carry the message (the raw lines)
  };
  const std::vector<Case> cases = {
      {"an empty configuration", "<logging/>", noFilter, "console", true},
      {"every filter switched off",
       LogXml("<filter enabled=\"false\"><type>console</type><level>INFO</level></filter>\n" +
              std::string(FileFilter("logs/app.log")).insert(7, " enabled=\"false\"")),
       noFilter, "console", true},
      {"every filter skipped",
       LogXml("<filter><type>syslog</type><level>INFO</level></filter>\n"
              "<filter><type>file</type><level>INFO</level></filter>\n"),
       "LoadConfiguration: Error: Could not load XML configuration in log.xml: unknown filter type "
       "\"syslog\"\n"
       "LoadConfiguration: Error: Required property \"filename\" for file filter missing in "
       "log.xml\n" +
           noFilter,
       "console", true},
      {"maxsize abc", LogXml(sized("maxsize", "abc")), notSize("maxsize", "abc"), "logs/app.log",
       true},
      {"maxsize -5", LogXml(sized("maxsize", "-5")), notSize("maxsize", "-5"), "logs/app.log",
       true},
      {"maxsize 0.5M", LogXml(sized("maxsize", "0.5M")), notSize("maxsize", "0.5M"), "logs/app.log",
       true},
      {"maxsize 1T", LogXml(sized("maxsize", "1T")), notSize("maxsize", "1T"), "logs/app.log",
       true},
      {"maxsize too large", LogXml(sized("maxsize", "99999999999999999999")),
       notSize("maxsize", "99999999999999999999"), "logs/app.log", true},
      {"cachesize abc", LogXml(sized("cachesize", "abc")), notSize("cachesize", "abc"),
       "logs/app.log", true},
      {"cachesize 100G",  // once a failed allocation, a dump and a lost record
       LogXml(sized("cachesize", "100G")),
       warn + "Property \"cachesize\" of filter 1 (file \"logs/app.log\") in log.xml is above 64M: "
              "\"100G\"; "
              "64M is used\n",
       "logs/app.log", true},
      {"a format with a lone %",
       LogXml("<filter><type>console</type><level>INFO</level><property name=\"format\">[%L] %M "
              "%</property></filter>\n"),
       warn + "Format \"[%L] %M %\" of filter 1 (console) in log.xml: \"%\" without a token letter "
              "prints nothing\n",
       "console", true},
      {"a format with an unknown token",
       LogXml("<filter><type>console</type><level>INFO</level><property name=\"format\">[%L] %Q "
              "%M</property></filter>\n"),
       warn + "Format \"[%L] %Q %M\" of filter 1 (console) in log.xml: unknown token \"%Q\" prints "
              "nothing\n",
       "console", true},
      {"a format without %M",
       LogXml("<filter><type>console</type><level>INFO</level><property "
              "name=\"format\">[%L]</property></filter>\n"),
       warn + "Format \"[%L]\" of filter 1 (console) in log.xml: no %M: records are written "
              "without their message\n",
       "console", false},
  };
  for (const Case& c : cases) {
    const std::string work = Sub(testsupport::UniqueName("case"));
    WriteFileBytes(fs::path(work) / "log.xml", c.xml);
    const auto r = testsupport::RunTool({"-rtcmfile", data}, work);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    const std::string out =
        c.out == "console" ? r.out : testsupport::Slurp((fs::path(work) / c.out).string());
    if (c.out != "console") {
      EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(testsupport::CountContaining(out, "raw:"), c.message ? good : 0u) << c.name;
    EXPECT_GT(testsupport::CountContaining(out, "[INFO]"), 0u) << c.name;
  }
}

TEST_F(LogFilesE2ETest, ConfigurationBesideTheProgramWinsOverTheWorkingDirectory) {
  const std::string bin = Sub("bin");
  const std::string work = Sub("work");
  const fs::path copy = fs::path(bin) / "rtcmscope";
  fs::copy_file(RTCMSCOPE_BINARY, copy);
  WriteFileBytes(fs::path(bin) / "log.xml", LogXml(FileFilter("beside.log")));
  WriteFileBytes(fs::path(work) / "log.xml", LogXml(FileFilter("working.log")));
  const std::vector<std::string> args = {"-rtcmfile", testsupport::DataPath("msm7.rtcm")};

  auto r = RunBinary(copy.string(), args, work);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(fs::path(work) / "beside.log"));
  EXPECT_FALSE(fs::exists(fs::path(work) / "working.log"));
  EXPECT_GT(testsupport::CountContaining(
                testsupport::Slurp((fs::path(work) / "beside.log").string()), "raw:"),
            0u);

  fs::remove(fs::path(bin) / "log.xml");
  r = RunBinary(copy.string(), args, work);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(fs::path(work) / "working.log"));
}

TEST_F(LogFilesE2ETest, UnparsableConfigurationIsReportedAndTheReportGoesToTheConsole) {
  const std::string work = Sub("work");
  WriteFileBytes(fs::path(work) / "log.xml", "<logging><filter><type>file</type>");
  const auto r = testsupport::RunTool({"-rtcmfile", testsupport::DataPath("msm7.rtcm")}, work);
  ASSERT_EQ(r.status, 0);
  EXPECT_THAT(
      r.err,
      StartsWith("LoadConfiguration: Error: Could not parse XML configuration in \"log.xml\": "));
  EXPECT_GT(testsupport::CountContaining(r.out, "raw:"), 0u);
  EXPECT_THAT(r.out, HasSubstr("] [INFO] "));
}

}  // namespace
