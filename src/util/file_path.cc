#include "util/file_path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "util/platform.h"

namespace util {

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

StatusOr<std::string> GetCurrentDirectory() {
  static const StatusOr<std::string> dir = []() -> StatusOr<std::string> {
    const StatusOr<std::string> exe = ExecutableFilePath();
    if (!exe.ok()) return exe.status();
    std::filesystem::path p = FsPath(exe.value()).parent_path().lexically_normal();
    // A trailing separator stays only on a root ("/", "C:\").
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    return PathText(p);
  }();
  return dir;
}

StatusOr<std::string> GetExecuteFileDirectory() { return GetCurrentDirectory(); }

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

StatusOr<bool> PathExists(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(FsPath(path), ec);
  if (!ec) return true;
  if (st.type() == std::filesystem::file_type::not_found) return false;
  return Status::IOError(ec.message());
}

bool ForceCreatePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = FsPath(path);
  std::filesystem::create_directories(p, ec);
  if (!ec) return true;
  return std::filesystem::is_directory(p, ec);
}

Status ForceCreateFilePath(const std::string& path) {
  const std::string dir = ExtractFilePath(path);
  if (PathExists(dir).value_or(false)) return Status::OK();
  std::error_code ec;
  std::filesystem::create_directories(FsPath(dir), ec);
  if (ec) return Status::IOError(ec.message());
  return Status::OK();
}

bool FileIsExists(const std::string& path) {
  std::error_code ec;
  (void)std::filesystem::status(FsPath(path), ec);
  return !ec;
}

}  // namespace util
