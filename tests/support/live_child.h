// A child process that runs while the test talks to it: bytes written to its
// standard input as the test goes, its output read while it is still running,
// an interrupt, a wait with a limit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/run_tool.h"
#include "support/sync.h"
#include "support/temp_path.h"
#include "support/test_paths.h"

#ifndef _WIN32
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#endif

namespace testsupport {

class LiveChild {
 public:
  // Starts `binary` with `args`; its standard input is a pipe the test writes
  // to when `pipe_stdin`, otherwise the test's own.
  LiveChild(const std::string& binary, const std::vector<std::string>& args, bool pipe_stdin) {
    const auto tmp = std::filesystem::temp_directory_path();
    out_path_ = Utf8(tmp / UniqueName("rtcmscope-live-out"));
    err_path_ = Utf8(tmp / UniqueName("rtcmscope-live-err"));
    Start(binary, args, pipe_stdin);
  }
  // The built tool.
  LiveChild(const std::vector<std::string>& args, bool pipe_stdin = false)
      : LiveChild(RTCMSCOPE_BINARY, args, pipe_stdin) {}

  ~LiveChild() {
    CloseStdin();
    if (running()) {
      Kill();
      (void)Wait(std::chrono::seconds(10));
    }
    std::remove(out_path_.c_str());
    std::remove(err_path_.c_str());
  }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;

  bool started() const { return started_; }
  bool running() const { return started_ && status_ < 0; }

  // What the child has written so far.
  std::string Out() const { return Slurp(out_path_); }
  std::string Err() const { return Slurp(err_path_); }

  // Waits until the child's standard output holds `n` lines containing `needle`.
  bool WaitOutLines(const std::string& needle, size_t n,
                    std::chrono::milliseconds max = std::chrono::seconds(30)) {
    return WaitFor([&] { return CountContaining(Out(), needle) >= n || (Poll(), !running()); },
                   max) &&
           CountContaining(Out(), needle) >= n;
  }
  // Waits until the child's standard error contains `text`.
  bool WaitErr(const std::string& text, std::chrono::milliseconds max = std::chrono::seconds(30)) {
    return WaitFor([&] { return Err().find(text) != std::string::npos || (Poll(), !running()); },
                   max) &&
           Err().find(text) != std::string::npos;
  }

#ifdef _WIN32
  bool Write(std::string_view bytes) {
    while (!bytes.empty() && stdin_ != nullptr) {
      DWORD done = 0;
      if (!WriteFile(stdin_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr))
        return false;
      bytes.remove_prefix(done);
    }
    return bytes.empty();
  }
  void CloseStdin() {
    if (stdin_ != nullptr) CloseHandle(stdin_);
    stdin_ = nullptr;
  }
  // Windows has no signal to send; the process is ended without a word.
  static constexpr bool kCanInterrupt = false;
  void Interrupt() { Kill(); }
  void Kill() {
    if (running()) TerminateProcess(process_, 143);
  }
  // The exit status, or -1 when the child still runs after `max`.
  int Wait(std::chrono::milliseconds max) {
    if (!started_) return -1;
    if (status_ < 0 &&
        WaitForSingleObject(process_, static_cast<DWORD>(max.count())) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      status_ = static_cast<int>(code);
    }
    return status_;
  }

 private:
  void Poll() { (void)Wait(std::chrono::milliseconds(0)); }

  void Start(const std::string& binary, const std::vector<std::string>& args, bool pipe_stdin) {
    HANDLE out = InheritableFile(out_path_);
    HANDLE err = InheritableFile(err_path_);
    HANDLE child_in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE read_end = nullptr;
    if (pipe_stdin) {
      SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
      CreatePipe(&read_end, &stdin_, &sa, 0);
      SetHandleInformation(stdin_, HANDLE_FLAG_INHERIT, 0);
      child_in = read_end;
    }
    std::wstring cmd = CommandLine(binary, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    DWORD error = 0;
    started_ = StartProcess(cmd, nullptr, si, pi, error);
    if (started_) {
      CloseHandle(pi.hThread);
      process_ = pi.hProcess;
    }
    if (read_end != nullptr) CloseHandle(read_end);
    CloseHandle(out);
    CloseHandle(err);
  }

  HANDLE process_ = nullptr;
  HANDLE stdin_ = nullptr;

#else

  bool Write(std::string_view bytes) {
    // A child that is gone must not end the test with SIGPIPE: block it for
    // this thread and take the pending one back.
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    bool ok = true;
    while (!bytes.empty() && stdin_ >= 0) {
      const ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (!ok) {
      const timespec zero{0, 0};
      (void)sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok && bytes.empty();
  }
  void CloseStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  static constexpr bool kCanInterrupt = true;
  pid_t pid() const { return pid_; }
  void Interrupt(int sig = SIGINT) {
    if (running()) ::kill(pid_, sig);
  }
  void Kill() {
    if (running()) ::kill(pid_, SIGKILL);
  }
  // The exit status (128 + signal for a signal), or -1 when the child still
  // runs after `max`.
  int Wait(std::chrono::milliseconds max) {
    const auto deadline = std::chrono::steady_clock::now() + max;
    while (running()) {
      Poll();
      if (!running() || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status_;
  }

 private:
  void Poll() {
    if (!running()) return;
    int ws = 0;
    if (::waitpid(pid_, &ws, WNOHANG) == pid_) {
      status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
  }

  void Start(const std::string& binary, const std::vector<std::string>& args, bool pipe_stdin) {
    const int ofd = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int efd = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (pipe_stdin && ::pipe2(in, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&fa, in[0], 0);
      stdin_ = in[1];
    }
    posix_spawn_file_actions_adddup2(&fa, ofd, 1);
    posix_spawn_file_actions_adddup2(&fa, efd, 2);
    // The child starts with default signal actions whatever the test set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> all_args = {binary};
    all_args.insert(all_args.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, binary.c_str(), &fa, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (in[0] >= 0) ::close(in[0]);
    ::close(ofd);
    ::close(efd);
  }

  pid_t pid_ = -1;
  int stdin_ = -1;

#endif

  std::string out_path_;
  std::string err_path_;
  bool started_ = false;
  int status_ = -1;
};

}  // namespace testsupport
