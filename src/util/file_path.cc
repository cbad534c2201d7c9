#include "util/file_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace util {

namespace {

// The platform side: where the running program file lies. Linux only; other
// systems need their own version of these two.
std::pair<std::string, std::string> ExecutableFilePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return {std::string(), std::strerror(errno)};
  if (static_cast<size_t>(n) >= buf.size()) return {std::string(), "program path too long"};
  buf.resize(static_cast<size_t>(n));
  return {buf, std::string()};
}

}  // namespace

std::string ProgramArgument0() {
#if defined(__GLIBC__)
  return program_invocation_name != nullptr ? program_invocation_name : "";
#else
  return ExecutableFilePath().first;
#endif
}

std::string CleanSlashPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t dotdot_floor = 0;  // leading ".." of a relative path stay
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    const std::string_view elem = path.substr(start, i - start);
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (parts.size() > dotdot_floor) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
        dotdot_floor = parts.size();
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out;
  if (rooted) out.push_back('/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string ExtractFilePath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  const size_t k = p.rfind('/');
  if (k == std::string::npos) return CleanSlashPath("");
  return CleanSlashPath(std::string_view(p).substr(0, k + 1));
}

std::pair<std::string, std::string> GetCurrentDirectory() {
  static const std::pair<std::string, std::string> dir = [] {
    auto [exe, err] = ExecutableFilePath();
    if (!err.empty()) return std::pair<std::string, std::string>{std::string(), err};
    std::filesystem::path p = std::filesystem::path(exe).parent_path().lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == kPathSeparator) s.pop_back();
    return std::pair<std::string, std::string>{s, std::string()};
  }();
  return dir;
}

std::pair<std::string, std::string> GetExecuteFileDirectory() { return GetCurrentDirectory(); }

std::string PathBase(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  if (path.empty()) return "/";
  const size_t k = path.find_last_of("/\\");
  return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

std::string DeleteFileNameExt(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return std::string(path.substr(0, i - 1));
  }
  return std::string(path);
}

std::string ExtractFileNameWithOutPathAndExt(std::string_view path) {
  std::string name = PathBase(path);
  const size_t k = name.rfind('.');
  if (k != std::string::npos) name.resize(k);
  return name;
}

std::pair<bool, std::string> PathExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return {true, std::string()};
  if (errno == ENOENT || errno == ENOTDIR) return {false, std::string()};
  return {false, std::strerror(errno)};
}

bool ForceCreatePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!ec) return true;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ForceCreateFilePath(const std::string& path) {
  const std::string dir = ExtractFilePath(path);
  if (PathExists(dir).first) return std::string();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ec.message();
  return std::string();
}

bool FileIsExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace util
