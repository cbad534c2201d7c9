#include "util/panic.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "util/fault.h"
#include "util/file_path.h"
#include "util/sprintf.h"
#include "util/time.h"

namespace util {

namespace {

std::atomic<int32_t> g_dump_counter{0};

// The fault file and the standard error saved before it; nothing in this tool
// opens one, so both stay unset unless a later feature does.
int g_fatal_fd = -1;
int g_saved_stderr = -1;

void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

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
    const int pid = static_cast<int>(::getpid());
    const int32_t n = g_dump_counter.fetch_add(1) + 1;
    const std::string dir = DumpDirectory();
    ForceCreatePath(dir);
    const std::string path =
        Sprintf("%s%s-%d-%d-%s-dump.log", dir, program, pid, n,
                Sprintf("%04d%02d%02d", now.year, now.month, now.day));

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (fd < 0) {
      const std::string err = std::strerror(errno);
      WriteLine(STDERR_FILENO, "存储异常文件失败: " + err);
      WriteLine(STDERR_FILENO, "捕捉到的异常: " + text);
      WriteLine(STDERR_FILENO, "异常堆栈信息: " + stack);
      return;
    }
    WriteLine(STDOUT_FILENO, "存储异常到文件:  " + path);
    WriteAll(fd, text + "\r\n");
    WriteAll(fd, "========\r\n");
    WriteLine(STDOUT_FILENO, "has error");
    WriteLine(STDOUT_FILENO, text);
    WriteLine(STDOUT_FILENO, "debug stack output:");
    WriteAll(fd, stack + "\n");
    WriteLine(STDOUT_FILENO, stack);
    ::close(fd);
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
    std::thread([fn = std::move(function)] { RunCatchingFaults(fn); }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::string setStdHandle(int stdfd, int fd) {
  if (stdfd < 0 || stdfd > 2 || fd < 0) return std::strerror(EINVAL);
  if (::dup2(fd, stdfd) < 0) {
    const int e = errno;
    return std::strerror(e != 0 ? e : EINVAL);
  }
  return std::string();
}

void RedirectStderr(int fd) {
  // An invalid handle on Windows; here a closed descriptor 2 would be taken by the
  // next file opened, so "no stream" is the null device.
  int target = fd;
  int null_fd = -1;
  if (target < 0) {
    null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    target = null_fd;
  }
  const std::string err = setStdHandle(STDERR_FILENO, target);
  if (null_fd >= 0) ::close(null_fd);
  if (!err.empty()) {
    const CivilTime c = ZonedTime::NowLocal().Civil();
    WriteAll(STDERR_FILENO, Sprintf("%.4d/%02d/%02d %02d:%02d:%02d Failed to redirect stderr to file: %v\n",
                                    c.year, c.month, c.day, c.hour, c.minute, c.second, err));
    std::exit(1);
  }
}

void DeferFatalRec() {
  if (g_fatal_fd < 0) return;
  ::close(g_fatal_fd);
  g_fatal_fd = -1;
  RedirectStderr(g_saved_stderr);
  ::close(g_saved_stderr);
  g_saved_stderr = -1;
}

}  // namespace util
