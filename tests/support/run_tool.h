// Runs the built tool as a child process and collects its output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

// Runs RTCMSCOPE_BINARY with `args` in directory `cwd` (empty: current).
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& cwd = "") {
  char outTpl[] = "/tmp/rtcmscope-out-XXXXXX";
  char errTpl[] = "/tmp/rtcmscope-err-XXXXXX";
  const int ofd = mkstemp(outTpl);
  const int efd = mkstemp(errTpl);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, ofd, 1);
  posix_spawn_file_actions_adddup2(&fa, efd, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> all = {RTCMSCOPE_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ToolRun r;
  if (posix_spawn(&pid, RTCMSCOPE_BINARY, &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  close(ofd);
  close(efd);
  r.out = Slurp(outTpl);
  r.err = Slurp(errTpl);
  std::remove(outTpl);
  std::remove(errTpl);
  return r;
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
