// Scratch directories and files under the system's temporary directory, the same
// way on every platform.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace testsupport {

// Safe to call from several threads (tests run child processes side by side).
inline std::string UniqueName(const std::string& prefix) {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::lock_guard<std::mutex> lk(mu);
  return prefix + "-" + std::to_string(gen() % 1000000000000ULL);
}

// The UTF-8 text of a path on every platform (string() is the ANSI code page on
// Windows, which loses most characters).
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Creates or replaces the file with exactly these bytes.
inline void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A new empty directory; its path (generic form).
inline std::string MakeTempDir(const std::string& prefix) {
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto p = base / UniqueName(prefix);
    if (std::filesystem::create_directory(p)) return p.generic_string();
  }
}

// A new empty file opened for reading and writing bytes; its descriptor, and its
// path in `path`.
inline int MakeTempFile(const std::string& prefix, std::string& path) {
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path = (base / UniqueName(prefix)).generic_string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_BINARY, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
}

}  // namespace testsupport
