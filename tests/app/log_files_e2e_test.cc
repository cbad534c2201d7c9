// The built tool with a log.xml: report lines in rotated files, the lookup
// order of the configuration, and the fallback when it cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/rtcm_scan.h"
#include "support/run_tool.h"
#include "support/temp_path.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

std::string LogXml(const std::string& filters) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logging>\n" + filters + "</logging>\n";
}

std::string FileFilter(const std::string& filename, const std::string& extra = "") {
  return "<filter enabled=\"true\"><type>file</type><level>FINEST</level>"
         "<property name=\"filename\">" + filename + "</property>"
         "<property name=\"format\">[%L] %M</property>" + extra + "</filter>\n";
}

// Runs `binary` with `args` in `cwd`.
testsupport::ToolRun RunBinary(const std::string& binary, const std::vector<std::string>& args,
                               const std::string& cwd) {
  return testsupport::RunProgram(binary, args, cwd);
}

// The report's "between:" figures and the closing "time consume:" are measured
// against the clock: they differ from run to run, so they are blanked before
// two runs are compared.
std::string WithoutClock(std::string s) {
  for (const std::string key : {"between:", "time consume:"}) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, i)) {
      out.append(s, i, at + key.size() - i);
      i = at + key.size();
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '-')) ++i;
    }
    out.append(s, i, std::string::npos);
    s = std::move(out);
  }
  return s;
}

class LogFilesE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("rtcmscope-e2e");
  }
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
  WriteFile(fs::path(files) / "log.xml",
            LogXml(FileFilter("logs/report.log", "<property name=\"maxsize\">1M</property>")));
  const auto run = testsupport::RunTool(args, files);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");  // nothing configured for the console

  // The same lines through a console filter of the same pattern, for comparison.
  const std::string console = Sub("console");
  WriteFile(fs::path(console) / "log.xml",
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
  const std::string a = WithoutClock(all), b = WithoutClock(ref.out);
  EXPECT_TRUE(a == b) << "file bytes " << a.size() << ", console bytes " << b.size() << ", first difference at "
                      << (std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

TEST_F(LogFilesE2ETest, ConfigurationBesideTheProgramWinsOverTheWorkingDirectory) {
  const std::string bin = Sub("bin");
  const std::string work = Sub("work");
  const fs::path copy = fs::path(bin) / "rtcmscope";
  fs::copy_file(RTCMSCOPE_BINARY, copy);
  WriteFile(fs::path(bin) / "log.xml", LogXml(FileFilter("beside.log")));
  WriteFile(fs::path(work) / "log.xml", LogXml(FileFilter("working.log")));
  const std::vector<std::string> args = {"-rtcmfile", testsupport::DataPath("msm7.rtcm")};

  auto r = RunBinary(copy.string(), args, work);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(fs::path(work) / "beside.log"));
  EXPECT_FALSE(fs::exists(fs::path(work) / "working.log"));
  EXPECT_GT(testsupport::CountContaining(testsupport::Slurp((fs::path(work) / "beside.log").string()), "raw:"), 0u);

  fs::remove(fs::path(bin) / "log.xml");
  r = RunBinary(copy.string(), args, work);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(fs::path(work) / "working.log"));
}

TEST_F(LogFilesE2ETest, UnparsableConfigurationIsReportedAndTheReportGoesToTheConsole) {
  const std::string work = Sub("work");
  WriteFile(fs::path(work) / "log.xml", "<logging><filter><type>file</type>");
  const auto r = testsupport::RunTool({"-rtcmfile", testsupport::DataPath("msm7.rtcm")}, work);
  ASSERT_EQ(r.status, 0);
  EXPECT_THAT(r.err, StartsWith("LoadConfiguration: Error: Could not parse XML configuration in \"log.xml\": "));
  EXPECT_GT(testsupport::CountContaining(r.out, "raw:"), 0u);
  EXPECT_THAT(r.out, HasSubstr("] [INFO] "));
}

}  // namespace
