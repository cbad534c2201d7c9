#include "util/panic.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "util/fault.h"
#include "util/file_path.h"
#include "util/platform.h"
#include "util/sprintf.h"
#include "util/task_starts.h"
#include "util/time.h"

namespace util {

namespace {

std::atomic<int32_t> g_dump_counter{0};

// The fault file and the standard error saved before it; nothing in this tool
// opens one, so both stay unset unless a later feature does.
int g_fatal_fd = -1;
int g_saved_stderr = -1;

constexpr int kStdout = 1;
constexpr int kStderr = 2;

void WriteAll(int fd, std::string_view s) { WriteAllFd(fd, s); }

void WriteLine(int fd, std::string line) {
  line.push_back('\n');
  WriteAll(fd, line);
}

// The fault's default text form and the stack from where it was thrown. Only
// util::Fault knows its throw point; for anything else the stack of the catching
// task is the best there is.
void Describe(const std::exception_ptr& fault, std::string& text, std::string& stack) {
  try {
    std::rethrow_exception(fault);
  } catch (const Fault& f) {
    text = f.Message();
    stack = f.StackText();
  } catch (const std::exception& e) {
    text = e.what();
    stack = CurrentStackText();
  } catch (...) {
    text = "unknown fault";
    stack = CurrentStackText();
  }
}

}  // namespace

std::string DumpDirectory() { return std::string("log") + kPathSeparator; }

int32_t DumpCount() { return g_dump_counter.load(); }

void PanicHandler(std::exception_ptr fault) {
  if (!fault) return;
  try {
    std::string text, stack;
    Describe(fault, text, stack);
    if (!stack.empty() && stack.back() == '\n') stack.pop_back();

    const std::string program = ExtractFileNameWithOutPathAndExt(ProgramArgument0());
    const CivilTime now = ZonedTime::NowLocal().Civil();
    const int pid = ProcessId();
    const int32_t n = g_dump_counter.fetch_add(1) + 1;
    const std::string dir = DumpDirectory();
    ForceCreatePath(dir);
    const std::string path = Sprintf("%s%s-%d-%d-%s-dump.log", dir, program, pid, n,
                                     Sprintf("%04d%02d%02d", now.year, now.month, now.day));

    const StatusOr<int> opened = OpenAppendFile(path);
    if (!opened.ok()) {
      WriteLine(kStderr, "存储异常文件失败: " + opened.status().message());
      WriteLine(kStderr, "捕捉到的异常: " + text);
      WriteLine(kStderr, "异常堆栈信息: " + stack);
      return;
    }
    const int fd = opened.value();
    WriteLine(kStdout, "存储异常到文件:  " + path);
    WriteAll(fd, text + "\r\n");
    WriteAll(fd, "========\r\n");
    WriteLine(kStdout, "has error");
    WriteLine(kStdout, text);
    WriteLine(kStdout, "debug stack output:");
    WriteAll(fd, stack + "\n");
    WriteLine(kStdout, stack);
    CloseFd(fd);
  } catch (...) {
    // Recording a fault must never raise one of its own (out of memory, say).
  }
}

bool RunCatchingFaults(const TaskFunc& function) {
  try {
    function();
    return true;
  } catch (...) {
    PanicHandler(std::current_exception());
    return false;
  }
}

bool StartTaskFunc(TaskFunc function) {
  try {
    // Held until the new thread runs: only then has the system finished setting it up.
    std::thread([fn = std::move(function), hold = std::make_unique<TaskStartHold>()]() mutable {
      hold.reset();
      RunCatchingFaults(fn);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

Status setStdHandle(int stdfd, int fd) { return RedirectStdStream(stdfd, fd); }

void RedirectStderr(int fd) {
  // "No stream" is the null device: a closed descriptor 2 would be taken by the
  // next file opened, and writes to it would land there.
  int target = fd;
  int null_fd = -1;
  if (target < 0) {
    null_fd = OpenNullDevice();
    target = null_fd;
  }
  const Status st = setStdHandle(kStderr, target);
  CloseFd(null_fd);
  if (!st.ok()) {
    const CivilTime c = ZonedTime::NowLocal().Civil();
    WriteAll(kStderr,
             Sprintf("%.4d/%02d/%02d %02d:%02d:%02d Failed to redirect stderr to file: %v\n",
                     c.year, c.month, c.day, c.hour, c.minute, c.second, st.message()));
    std::exit(1);
  }
}

void DeferFatalRec() {
  if (g_fatal_fd < 0) return;
  CloseFd(g_fatal_fd);
  g_fatal_fd = -1;
  RedirectStderr(g_saved_stderr);
  CloseFd(g_saved_stderr);
  g_saved_stderr = -1;
}

}  // namespace util
