// A file, FIFO or device named by a path, or standard input.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "input/byte_source.h"

namespace input {

// A regular file is read in whole blocks, so its blocks are those of a plain
// block-wise reading; a pipe, FIFO or device hands over what has arrived.
class FileSource : public ByteSource {
 public:
  // Opens `path` (UTF-8) for reading: the source, or null and the system's reason.
  static std::pair<std::unique_ptr<FileSource>, std::string> Open(const std::string& path);
  // Standard input, named "-"; left open at the end.
  static std::unique_ptr<FileSource> Stdin();

  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // At the end of a regular file gives kEnd; a later call reads what was
  // appended since.
  ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) override;
  std::string Name() const override { return name_; }

  int fd() const { return fd_; }
  bool regular() const { return regular_; }

 private:
  FileSource(std::string name, std::FILE* file, int fd);

  std::string name_;
  std::FILE* file_;  // null for standard input
  int fd_;
  bool regular_;
};

}  // namespace input
