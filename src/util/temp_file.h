// A scratch file in the system's temporary directory, read and written in
// binary and removed when closed. std::tmpfile() would do on POSIX, but on
// Windows it creates its file in the root of the drive, where a user may not
// write; a named file behaves the same on both.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "util/status.h"

namespace util {

class TempFile {
 public:
  // Creates an empty file named after `stem`, the process and a counter.
  static StatusOr<std::unique_ptr<TempFile>> Create(std::string_view stem);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Closes and removes the file.
  ~TempFile();

  std::FILE* File() const { return file_; }
  const std::string& Path() const { return path_; }
  // Empties the file for writing anew; false (and errno set) when it failed,
  // after which File() is null.
  bool Truncate();

 private:
  TempFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

  std::FILE* file_;
  std::string path_;
};

}  // namespace util
