// Runs the built tool as a child process and collects its output.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_path.h"
#include "support/test_paths.h"

namespace testsupport {

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

#ifdef _WIN32

inline std::wstring WideText(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument of a command line as the C runtime splits it again.
inline void AppendQuoted(std::wstring& cmd, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      cmd.append(slashes * 2 + 1, L'\\');
      cmd += c;
      slashes = 0;
    } else {
      cmd.append(slashes, L'\\');
      cmd += c;
      slashes = 0;
    }
  }
  cmd.append(slashes * 2, L'\\');
  cmd += L'"';
}

// The command line CreateProcessW takes for `binary` with `args`.
inline std::wstring CommandLine(const std::string& binary, const std::vector<std::string>& args) {
  std::wstring cmd;
  AppendQuoted(cmd, WideText(binary));
  for (const auto& a : args) {
    cmd += L' ';
    AppendQuoted(cmd, WideText(a));
  }
  return cmd;
}

inline HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(WideText(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// CreateProcessW, tried again when the start fails with ERROR_INTERNAL_ERROR. Wine
// fails about one start in a thousand so, before the child runs any of its code.
// False with the last error in `error` when no try started it.
inline bool StartProcess(std::wstring& cmd, const wchar_t* cwd, STARTUPINFOW& si,
                         PROCESS_INFORMATION& pi, DWORD& error) {
  constexpr int kTries = 5;
  for (int i = 0; i < kTries; ++i) {
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd, &si, &pi)) {
      error = 0;
      return true;
    }
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR) return false;
    std::fprintf(stderr, "run_tool: CreateProcessW failed with error %lu, trying again\n",
                 static_cast<unsigned long>(error));
    Sleep(100);
  }
  return false;
}

// Runs `binary` with `args` in directory `cwd` (empty: current).
inline ToolRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& cwd = "") {
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string outPath = (tmp / UniqueName("rtcmscope-out")).string();
  const std::string errPath = (tmp / UniqueName("rtcmscope-err")).string();
  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  std::wstring cmd = CommandLine(binary, args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::wstring wcwd = WideText(cwd);
  ToolRun r;
  DWORD startError = 0;
  const bool started = StartProcess(cmd, cwd.empty() ? nullptr : wcwd.c_str(), si, pi, startError);
  if (started) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(out);
  CloseHandle(err);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  // A failed start is told from a run that said nothing.
  if (!started) r.err += "CreateProcessW failed: error " + std::to_string(startError) + "\n";
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

#else

// Runs `binary` with `args` in directory `cwd` (empty: current).
inline ToolRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& cwd = "") {
  std::string outTpl, errTpl;
  const int ofd = MakeTempFile("rtcmscope-out", outTpl);
  const int efd = MakeTempFile("rtcmscope-err", errTpl);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, ofd, 1);
  posix_spawn_file_actions_adddup2(&fa, efd, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> all = {binary};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ToolRun r;
  if (posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  close(ofd);
  close(efd);
  r.out = Slurp(outTpl);
  r.err = Slurp(errTpl);
  std::remove(outTpl.c_str());
  std::remove(errTpl.c_str());
  return r;
}

#endif  // _WIN32

// Runs RTCMSCOPE_BINARY with `args` in directory `cwd` (empty: current).
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd = "") {
  return RunProgram(RTCMSCOPE_BINARY, args, cwd);
}

inline std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

inline size_t CountContaining(const std::string& s, const std::string& needle) {
  size_t n = 0;
  for (const auto& l : SplitLines(s))
    if (l.find(needle) != std::string::npos) ++n;
  return n;
}

}  // namespace testsupport
