#include "logging/xml_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logging/app_logger.h"

#include "support/temp_path.h"
#include "support/test_paths.h"

namespace logging {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

using testsupport::WriteFileBytes;

// The levels 0..7 a writer lets through, as "x" (passes) or "." (filtered).
std::string Passes(LogLevel level, LogOp op) {
  std::string out;
  for (LogLevel l = 0; l <= 7; ++l) {
    LogRecord r;
    r.Level = l;
    out += IsFilter(level, op, r) ? 'x' : '.';
  }
  return out;
}

// What one writer from log.xml came out as.
struct Got {
  std::string kind;  // "console" or "file"
  std::string passes;
  std::string format;
  std::string file;  // configured name (pattern + extension)
  int64_t maxsize = 0;
  int64_t cachesize = 0;
  bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{" << g.kind << " " << g.passes << " format=\"" << g.format << "\" file=\""
            << g.file << "\" max=" << g.maxsize << " cache=" << g.cachesize << "}";
}

Got Console(LogLevel level, LogOp op, std::string format = kXmlDefaultPattern) {
  return Got{"console", Passes(level, op), std::move(format), "", 0, 0};
}
Got File(LogLevel level, LogOp op, std::string file, int64_t max = 0, int64_t cache = 0,
         std::string format = kXmlDefaultPattern) {
  return Got{"file", Passes(level, op), std::move(format), std::move(file), max, cache};
}

// Which levels a console writer prints: each level's record is written with a
// pattern of just its message.
std::string ProbeConsole(LoggerConsoleWriter& w) {
  w.SetMsgFormat("%M");
  testing::internal::CaptureStdout();
  for (LogLevel l = 0; l <= 7; ++l) {
    auto r = std::make_shared<LogRecord>();
    r->Level = l;
    r->Msg = std::to_string(l);
    w.LogWrite(r);
  }
  w.Flush();
  const std::string out = testing::internal::GetCapturedStdout();
  std::string passes;
  for (char d = '0'; d <= '7'; ++d) passes += out.find(d) != std::string::npos ? 'x' : '.';
  return passes;
}

class XmlConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTempDir("rtcmscope-xml"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Loads `xml` (with DIR replaced by the scratch directory); returns the
  // writers, closing them, and what went to standard error.
  std::vector<Got> Load(std::string xml, std::string* err_out, std::string* result = nullptr) {
    for (size_t at = xml.find("DIR"); at != std::string::npos; at = xml.find("DIR"))
      xml.replace(at, 3, dir_);
    const std::string path = dir_ + "/log.xml";
    WriteFileBytes(path, xml);
    std::vector<std::shared_ptr<ILogWriter>> writers;
    testing::internal::CaptureStderr();
    const std::string r = LoadXmlConfiguration(
        path, [&](std::shared_ptr<ILogWriter> w) { writers.push_back(std::move(w)); });
    *err_out = testing::internal::GetCapturedStderr();
    if (result) *result = r;
    std::vector<Got> out;
    for (const auto& w : writers) {
      if (auto c = std::dynamic_pointer_cast<LoggerConsoleWriter>(w)) {
        const std::string format = c->Format();
        out.push_back(Got{"console", ProbeConsole(*c), format, "", 0, 0});
      } else if (auto f = std::dynamic_pointer_cast<LoggerTypeFileWriter>(w)) {
        out.push_back(Got{"file", Passes(f->Level(), f->Op()), f->Format(),
                          f->FileNameFormat() + f->FileExt(), f->MaxFileSize(), f->CacheSize()});
      }
      w->Close();
    }
    return out;
  }
  std::string dir_;
};

std::string Doc(const std::string& filters) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logging>\n" + filters + "</logging>\n";
}

std::string Filter(const std::string& body, const std::string& attrs = "") {
  return "<filter" + attrs + ">" + body + "</filter>\n";
}

TEST_F(XmlConfigTest, FiltersBecomeWritersWithTheirLevelsOperatorsAndProperties) {
  struct Case {
    std::string name;
    std::string xml;
    std::vector<Got> want;
    std::string err;  // standard error, with PATH for the configuration's path
  };
  const std::string P = "PATH";
  const std::vector<Case> cases = {
      {"console at INFO and above",
       Doc(Filter("<tag>stdout</tag><type>console</type><level>INFO</level>")),
       {Console(4, kOpGe)},
       ""},
      {"every level word",
       Doc(Filter("<type>console</type><level>FINEST</level>") +
           Filter("<type>console</type><level>FINE</level>") +
           Filter("<type>console</type><level>DEBUG</level>") +
           Filter("<type>console</type><level>TRACE</level>") +
           Filter("<type>console</type><level>WARNING</level>") +
           Filter("<type>console</type><level>ERROR</level>") +
           Filter("<type>console</type><level>CRITICAL</level>")),
       {Console(0, kOpGe), Console(1, kOpGe), Console(2, kOpGe), Console(3, kOpGe),
        Console(5, kOpGe), Console(6, kOpGe), Console(6, kOpGe)},
       ""},
      {"levelmatch words are exact",
       Doc(Filter("<type>console</type><level>ERROR</level><levelmatch>EQ</levelmatch>") +
           Filter("<type>console</type><level>WARNING</level><levelmatch>LT</levelmatch>") +
           Filter("<type>console</type><level>INFO</level><levelmatch>eq</levelmatch>") +
           Filter("<type>console</type><level>INFO</level><levelmatch> LT</levelmatch>") +
           Filter("<type>console</type><level>INFO</level><levelmatch>GT</levelmatch>")),
       {Console(6, kOpEq), Console(5, kOpLe), Console(4, kOpGe), Console(4, kOpGe),
        Console(4, kOpGe)},
       ""},
      {"only the text false switches a filter off",
       Doc(Filter("<type>console</type><level>ERROR</level>", " enabled=\"false\"") +
           Filter("<type>console</type><level>WARNING</level>", " enabled=\"FALSE\"") +
           Filter("<type>console</type><level>DEBUG</level>", " enabled=\"true\"") +
           Filter("<type>console</type><level>TRACE</level>", " enabled=\" false\"")),
       {Console(5, kOpGe), Console(2, kOpGe), Console(3, kOpGe)},
       ""},
      {"a level with a blank before it is reported and taken as INFO",
       Doc(Filter("<type>console</type><level> INFO</level><levelmatch>EQ</levelmatch>")),
       {Console(4, kOpEq)},
       "LoadConfiguration: Error: Required child <level> for filter has unknown value in PATH:  "
       "INFO\n"},
      {"a missing or unknown level too",
       Doc(Filter("<type>console</type>") + Filter("<type>console</type><level>info</level>") +
           Filter("<type>console</type><level>\n  WARNING\n</level>")),
       {Console(4, kOpGe), Console(4, kOpGe), Console(4, kOpGe)},
       "LoadConfiguration: Error: Required child <level> for filter has unknown value in PATH: \n"
       "LoadConfiguration: Error: Required child <level> for filter has unknown value in PATH: "
       "info\n"
       "LoadConfiguration: Error: Required child <level> for filter has unknown value in PATH: \n  "
       "WARNING\n\n"},
      {"type words are exact",
       Doc(Filter("<type>Console</type><level>INFO</level>") +
           Filter("<type> file</type><level>INFO</level>") + Filter("<level>INFO</level>") +
           Filter("<type>console</type><level>INFO</level>")),
       {Console(4, kOpGe)},
       "LoadConfiguration: Error: Could not load XML configuration in PATH: unknown filter type "
       "\"Console\"\n"
       "LoadConfiguration: Error: Could not load XML configuration in PATH: unknown filter type \" "
       "file\"\n"
       "LoadConfiguration: Error: Could not load XML configuration in PATH: unknown filter type "
       "\"\"\n"},
      {"the level is checked before the type",
       Doc(Filter("<type>syslog</type><level>LOUD</level>")),
       {},
       "LoadConfiguration: Error: Required child <level> for filter has unknown value in PATH: "
       "LOUD\n"
       "LoadConfiguration: Error: Could not load XML configuration in PATH: unknown filter type "
       "\"syslog\"\n"},
      {"two console filters give two writers",
       Doc(Filter("<type>console</type><level>INFO</level>") +
           Filter("<type>console</type><level>INFO</level>")),
       {Console(4, kOpGe), Console(4, kOpGe)},
       ""},
      {"console format is trimmed and ends with CR LF",
       Doc(Filter("<type>console</type><level>INFO</level><property name=\"format\">[%L] %M\n    "
                  "</property>")),
       {Console(4, kOpGe, "[%L] %M\r\n")},
       ""},
      {"unknown console property is reported and ignored",
       Doc(Filter(
           "<type>console</type><level>INFO</level><property name=\"filename\">x.log</property>"
           "<property name=\"format\">%M</property>")),
       {Console(4, kOpGe, "%M\r\n")},
       "LoadConfiguration: Warning: Unknown property \"filename\" for console filter in PATH\n"},
      {"file with every property",
       Doc(Filter("<type>file</type><level>WARNING</level><levelmatch>LT</levelmatch>"
                  "<property name=\"filename\">\n   DIR/logs/app-%E.log  \n</property>"
                  "<property name=\"format\"> [%D %T] %M </property>"
                  "<property name=\"maxsize\"> 10M </property>"
                  "<property name=\"cachesize\">64k</property>")),
       {File(5, kOpLe, "DIR/logs/app-%E.log", 10485760, 65536, "[%D %T] %M\r\n")},
       ""},
      {"file defaults and the last of a repeated property",
       Doc(Filter("<type>file</type><level>ERROR</level><levelmatch>EQ</levelmatch>"
                  "<property name=\"filename\">DIR/first.log</property>"
                  "<property name=\"filename\">DIR/last.log</property>"
                  "<property name=\"maxsize\">big</property>")),
       {File(6, kOpEq, "DIR/last.log")},
       "LoadConfiguration: Warning: Property \"maxsize\" of filter 1 (file \"DIR/last.log\") in "
       "PATH is not a size "
       "(digits and an optional K, M or G): \"big\"; 0 is used\n"},
      {"sizes that are not sizes are said and count as 0; the last one of a name counts",
       Doc(Filter("<type>file</type><level>INFO</level><property name=\"maxsize\">-5</property>"
                  "<property name=\"filename\">DIR/a.log</property><property "
                  "name=\"cachesize\">0.5M</property>") +
           Filter("<type>file</type><level>INFO</level><property "
                  "name=\"filename\">DIR/b.log</property>"
                  "<property name=\"maxsize\">1T</property><property "
                  "name=\"cachesize\">99999999999G</property>") +
           Filter(
               "<type>file</type><level>INFO</level><property "
               "name=\"filename\">DIR/c.log</property>"
               "<property name=\"maxsize\">abc</property><property name=\"maxsize\">+2k</property>"
               "<property name=\"cachesize\"> K </property>") +
           Filter("<type>file</type><level>INFO</level><property "
                  "name=\"filename\">DIR/d.log</property>"
                  "<property name=\"maxsize\">0</property><property "
                  "name=\"cachesize\">0M</property>")),
       {File(4, kOpGe, "DIR/a.log"), File(4, kOpGe, "DIR/b.log"), File(4, kOpGe, "DIR/c.log", 2048),
        File(4, kOpGe, "DIR/d.log")},
       "LoadConfiguration: Warning: Property \"maxsize\" of filter 1 (file \"DIR/a.log\") in PATH "
       "is not a size "
       "(digits and an optional K, M or G): \"-5\"; 0 is used\n"
       "LoadConfiguration: Warning: Property \"cachesize\" of filter 1 (file \"DIR/a.log\") in "
       "PATH is not a size "
       "(digits and an optional K, M or G): \"0.5M\"; 0 is used\n"
       "LoadConfiguration: Warning: Property \"maxsize\" of filter 2 (file \"DIR/b.log\") in PATH "
       "is not a size "
       "(digits and an optional K, M or G): \"1T\"; 0 is used\n"
       "LoadConfiguration: Warning: Property \"cachesize\" of filter 2 (file \"DIR/b.log\") in "
       "PATH is not a size "
       "(digits and an optional K, M or G): \"99999999999G\"; 0 is used\n"
       "LoadConfiguration: Warning: Property \"cachesize\" of filter 3 (file \"DIR/c.log\") in "
       "PATH is not a size "
       "(digits and an optional K, M or G): \"K\"; 0 is used\n"},
      {"a cache size above 64M is said and taken as 64M",
       Doc(Filter("<type>file</type><level>INFO</level><property "
                  "name=\"filename\">DIR/a.log</property>"
                  "<property name=\"cachesize\">100G</property>") +
           Filter("<type>file</type><level>INFO</level><property "
                  "name=\"filename\">DIR/b.log</property>"
                  "<property name=\"cachesize\">64M</property>")),
       {File(4, kOpGe, "DIR/a.log", 0, 64 << 20), File(4, kOpGe, "DIR/b.log", 0, 64 << 20)},
       "LoadConfiguration: Warning: Property \"cachesize\" of filter 1 (file \"DIR/a.log\") in "
       "PATH is above 64M: "
       "\"100G\"; 64M is used\n"},
      {"a format that prints nothing where something was meant is said, and used",
       Doc(Filter("<type>console</type><level>INFO</level><property name=\"format\">%</property>") +
           Filter("<type>console</type><level>INFO</level><property name=\"format\">[%L] %x %M "
                  "100%%</property>",
                  " enabled=\"true\"") +
           Filter("<type>console</type><level>INFO</level><property name=\"format\">%M</property>",
                  " enabled=\"false\"") +
           Filter("<type>file</type><level>INFO</level><property "
                  "name=\"filename\">DIR/a.log</property>"
                  "<property name=\"format\">[%D %T] [%L]</property>")),
       {Console(4, kOpGe, "%\r\n"), Console(4, kOpGe, "[%L] %x %M 100%%\r\n"),
        File(4, kOpGe, "DIR/a.log", 0, 0, "[%D %T] [%L]\r\n")},
       "LoadConfiguration: Warning: Format \"%\" of filter 1 (console) in PATH: no %M: records are "
       "written without "
       "their message\n"
       "LoadConfiguration: Warning: Format \"%\" of filter 1 (console) in PATH: \"%\" without a "
       "token letter prints "
       "nothing\n"
       "LoadConfiguration: Warning: Format \"[%L] %x %M 100%%\" of filter 2 (console) in PATH: "
       "unknown token \"%x\" "
       "prints nothing\n"
       "LoadConfiguration: Warning: Format \"[%L] %x %M 100%%\" of filter 2 (console) in PATH: "
       "\"%\" without a token "
       "letter prints nothing\n"
       "LoadConfiguration: Warning: Format \"[%D %T] [%L]\" of filter 4 (file \"DIR/a.log\") in "
       "PATH: no %M: records "
       "are written without their message\n"},
      {"file without filename is skipped",
       Doc(Filter("<type>file</type><level>INFO</level><property name=\"format\">%M</property>") +
           Filter("<type>file</type><level>INFO</level><property name=\"filename\">  </property>")),
       {},
       "LoadConfiguration: Error: Required property \"filename\" for file filter missing in PATH\n"
       "LoadConfiguration: Error: Required property \"filename\" for file filter missing in "
       "PATH\n"},
      {"unknown file property is reported and ignored",
       Doc(Filter(
           "<type>file</type><level>INFO</level><property name=\"filename\">DIR/a.log</property>"
           "<property name=\"rotate\">daily</property>")),
       {File(4, kOpGe, "DIR/a.log")},
       "LoadConfiguration: Warning: Unknown property \"rotate\" for file filter in PATH\n"},
      {"other elements and a root of any name are ignored",
       "<config><comment>x</comment><filter><type>console</type><level>DEBUG</level><extra/></"
       "filter>"
       "<group><filter><type>console</type><level>INFO</level></filter></group></config>",
       {Console(2, kOpGe)},
       ""},
      {"lower-case utf-8 is UTF-8",
       "<?xml version=\"1.0\" "
       "encoding=\"utf-8\"?><l><filter><type>console</type><level>INFO</level></filter></l>",
       {Console(4, kOpGe)},
       ""},
      {"no filter at all gives no writer", Doc(""), {}, ""},
  };
  for (const Case& c : cases) {
    std::string err, result;
    const std::vector<Got> got = Load(c.xml, &err, &result);
    std::vector<Got> want = c.want;
    for (Got& g : want) {
      for (size_t at = g.file.find("DIR"); at != std::string::npos; at = g.file.find("DIR"))
        g.file.replace(at, 3, dir_);
    }
    std::string want_err = c.err;
    for (size_t at = want_err.find(P); at != std::string::npos; at = want_err.find(P)) {
      want_err.replace(at, P.size(), dir_ + "/log.xml");
    }
    for (size_t at = want_err.find("DIR"); at != std::string::npos; at = want_err.find("DIR")) {
      want_err.replace(at, 3, dir_);
    }
    EXPECT_EQ(result, "") << c.name;
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(err, want_err) << c.name;
  }
}

TEST_F(XmlConfigTest, FilesThatCannotBeOpenedReadOrParsedAddNothing) {
  const std::string path = dir_ + "/log.xml";
  struct Case {
    std::string name;
    std::string content;  // empty: no file at all
    bool directory;
    std::string starts;
  } cases[] = {
      {"missing", "", false,
       "LoadConfiguration: Error: Could not open \"" + path +
           "\" for reading: No such file or directory\n"},
#ifdef _WIN32
      // The system refuses to open a directory as a file there.
      {"a directory", "", true,
       "LoadConfiguration: Error: Could not open \"" + path +
           "\" for reading: Permission denied\n"},
#else
      {"a directory", "", true,
       "LoadConfiguration: Error: Could not read \"" + path + "\": Is a directory\n"},
#endif
      {"broken XML", "<logging><filter></logging>", false,
       "LoadConfiguration: Error: Could not parse XML configuration in \"" + path + "\": "},
      {"empty", " ", false,
       "LoadConfiguration: Error: Could not parse XML configuration in \"" + path + "\": "},
      {"another encoding declared",
       "<?xml version=\"1.0\" "
       "encoding=\"ISO-8859-1\"?><l><filter><type>console</type></filter></l>",
       false, "LoadConfiguration: Error: Could not parse XML configuration in \"" + path + "\": "},
  };
  for (const Case& c : cases) {
    fs::remove_all(path);
    if (c.directory) fs::create_directory(path);
    if (!c.content.empty()) WriteFileBytes(path, c.content);
    int added = 0;
    testing::internal::CaptureStderr();
    const std::string r = LoadXmlConfiguration(path, [&](std::shared_ptr<ILogWriter> w) {
      ++added;
      w->Close();
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_THAT(r, StartsWith(c.starts)) << c.name;
    EXPECT_TRUE(r.ends_with("\n")) << c.name;
    EXPECT_EQ(added, 0) << c.name;
  }
}

TEST_F(XmlConfigTest, TheShippedExampleGivesWhatTheReadmeSays) {
  const std::string example =
      std::string(RTCMSCOPE_TEST_DATA_DIR) + "/../../config/log.xml.example";
  std::ifstream in(example, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  ASSERT_FALSE(ss.str().empty()) << example;
  std::string err;
  const std::vector<Got> got = Load(ss.str(), &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(got, (std::vector<Got>{Console(kLevelInfo, kOpGe, "[%D %T] [%L] %M (%s)\r\n"),
                                   File(kLevelDebug, kOpGe, "logs/rtcmscope-%E.log", 10 << 20,
                                        64 << 10, "[%D %T] [%L] %M (%S)\r\n")}));
}

TEST(StrToNumSuffixTest, Table) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"10M", 10485760}, {"512", 512},       {"1k", 1024},
      {"1K", 1024},      {"2G", 2147483648}, {"2g", 2147483648},
      {"3m", 3145728},   {"1.5M", 0},        {"K", 0},
      {"-1K", -1024},    {"+2K", 2048},      {"", 0},
      {"7", 7},          {"x", 0},           {"12x", 0},
      {"1 K", 0},        {"+-1", 0},         {"9999999999999G", 0},
      {"10T", 0},        {"0M", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strToNumSuffix(c.text, 1024), c.want) << c.text;
}

TEST(XmlToWriterTest, CreateFlagFalseGivesNoWriterButStillReports) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(xmlToConsoleLogWriter("cfg", {{"format", "%M"}}, false), nullptr);
  EXPECT_EQ(xmlToFileLogWriter("cfg", {{"filename", "a.log"}}, false), nullptr);
  EXPECT_EQ(xmlToFileLogWriter("cfg", {{"size", "1"}}, false), nullptr);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "LoadConfiguration: Warning: Unknown property \"size\" for file filter in cfg\n"
      "LoadConfiguration: Error: Required property \"filename\" for file filter missing in cfg\n");
}

TEST_F(XmlConfigTest, LookupPrefersTheProgramDirectoryThenTheWorkingDirectory) {
  const fs::path prog = fs::path(dir_) / "bin";
  const fs::path work = fs::path(dir_) / "work";
  fs::create_directories(prog);
  fs::create_directories(work);
  const fs::path old = fs::current_path();
  fs::current_path(work);
  WriteFileBytes(prog / "log.xml", "<l/>");
  WriteFileBytes(work / "log.xml", "<l/>");
  EXPECT_EQ(FindLogXml(prog.string()), (prog / "log.xml").string());
  EXPECT_EQ(FindLogXml(prog.string() + "/"), prog.string() + "/log.xml");  // no second separator
  fs::remove(prog / "log.xml");
  EXPECT_EQ(FindLogXml(prog.string()), "log.xml");
  EXPECT_EQ(FindLogXml(""), "log.xml");
  fs::remove(work / "log.xml");
  EXPECT_EQ(FindLogXml(prog.string()), "");
  fs::current_path(old);
}

TEST_F(XmlConfigTest, UnreadableConfigurationIsReportedAndTheConsoleTakesOver) {
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  WriteFileBytes("log.xml", "<logging><filter>");
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  auto logger = CreateAppLogger();
  AppLogger().Infof("still %s", "visible");
  logger->Close();
  SetLogger(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  fs::current_path(old);
  EXPECT_THAT(
      err,
      StartsWith("LoadConfiguration: Error: Could not parse XML configuration in \"log.xml\": "));
  EXPECT_THAT(out, HasSubstr("] [INFO] still visible ("));
}

}  // namespace
}  // namespace logging
