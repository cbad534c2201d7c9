// The built tool with a thousand file filters: it finishes, every file holds what
// a run with one filter writes, and its threads do not grow with the filters.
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

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

constexpr int kThreadBound = 50;

// A log.xml of `n` file filters, logs/f1.log ... logs/f<n>.log, without clock fields.
std::string FileFiltersXml(int n) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logging>\n";
  for (int i = 1; i <= n; ++i) {
    xml += "<filter><type>file</type><level>FINEST</level><property name=\"filename\">logs/f" +
           std::to_string(i) +
           ".log</property><property name=\"format\">[%L] %P %M</property></filter>\n";
  }
  return xml + "</logging>\n";
}

// The "Threads:" figure of /proc/<pid>/status, or -1 once it cannot be read.
int ThreadsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

struct FifoRun {
  int status = -1;
  std::string err;
  int maxThreads = 0;
  int threadsWhileBlocked = 0;
};

// Runs the tool in `dir` on a FIFO; once it is blocked reading that, feeds it
// `data` and closes it. Samples the child's thread count all along.
FifoRun RunOnFifo(const std::string& dir, const std::string& data) {
  FifoRun r;
  const std::string fifo = (fs::path(dir) / "in.fifo").string();
  if (mkfifo(fifo.c_str(), 0600) != 0) return r;
  std::string errPath;
  const int efd = testsupport::MakeTempFile("rtcmscope-err", errPath);
  const int nullfd = open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, nullfd, 1);
  posix_spawn_file_actions_adddup2(&fa, efd, 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<std::string> args = {RTCMSCOPE_BINARY, "-rtcmfile", fifo};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, RTCMSCOPE_BINARY, &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(nullfd);
  if (spawned) {
    // Opening blocks until the tool opens its end, after its writers exist.
    const int wfd = open(fifo.c_str(), O_WRONLY);
    // The tool now waits for input: its start-up threads are all there.
    for (int i = 0; i < 20; ++i) {
      r.threadsWhileBlocked = std::max(r.threadsWhileBlocked, ThreadsOf(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::thread feed([wfd, &data] {
      size_t done = 0;
      while (done < data.size()) {
        const ssize_t n = write(wfd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(wfd);
    });
    r.maxThreads = r.threadsWhileBlocked;
    int ws = 0;
    while (waitpid(pid, &ws, WNOHANG) == 0) {
      r.maxThreads = std::max(r.maxThreads, ThreadsOf(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    feed.join();
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  close(efd);
  r.err = testsupport::Slurp(errPath);
  std::remove(errPath.c_str());
  return r;
}

// The files of filter `i`, by name with the filter's number taken out, and their contents.
std::vector<std::pair<std::string, std::string>> FilesOf(const std::string& dir, int i) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string stem = "f" + std::to_string(i);
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "logs")) {
    const std::string name = e.path().filename().string();
    if (name != stem + ".log" && name.rfind(stem + "-", 0) != 0) continue;
    out.emplace_back("f" + name.substr(stem.size()),
                     testsupport::BlankClockFigures(testsupport::Slurp(e.path().string())));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FileFiltersScaleTest, PosixOnly_ThousandFileFiltersFinishWithinTheThreadBound) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc to count threads";
  // Good frames and bad CRCs.
  const auto bytes = testsupport::ReadAll(testsupport::DataPath("pygpsdata-MIXED-RTCM3BADCRC.log"));
  const std::string data(bytes.begin(), bytes.end());
  const std::string root = testsupport::MakeTempDir("rtcmscope-scale");
  const std::string one = (fs::path(root) / "one").string();
  const std::string many = (fs::path(root) / "many").string();
  fs::create_directories(one);
  fs::create_directories(many);
  std::ofstream(fs::path(one) / "log.xml") << FileFiltersXml(1);
  std::ofstream(fs::path(many) / "log.xml") << FileFiltersXml(1000);

  const FifoRun ref = RunOnFifo(one, data);
  ASSERT_EQ(ref.status, 0) << ref.err;
  const auto want = FilesOf(one, 1);
  ASSERT_FALSE(want.empty());
  for (const auto& [name, text] : want) EXPECT_FALSE(text.empty()) << name;

  const FifoRun run = RunOnFifo(many, data);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_GT(run.threadsWhileBlocked, 0);
  EXPECT_LT(run.maxThreads, kThreadBound) << "blocked: " << run.threadsWhileBlocked;
  EXPECT_LT(ref.maxThreads, kThreadBound);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(many) / "logs"))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1000u * want.size());
  for (int i : {1, 2, 499, 1000}) EXPECT_EQ(FilesOf(many, i), want) << "filter " << i;
  fs::remove_all(root);
}

#endif  // _WIN32

}  // namespace
