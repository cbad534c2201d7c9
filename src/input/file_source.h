// A file, FIFO or device named by a path, or standard input.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "input/byte_source.h"
#include "util/status.h"

namespace input {

// A regular file is read in whole blocks, so its blocks are those of a plain
// block-wise reading; a pipe, FIFO or device hands over what has arrived.
// A regular file is read ahead in large pieces and handed out block by block:
// one system call per 64 blocks instead of one per block.
class FileSource : public ByteSource {
 public:
  // Opens `path` (UTF-8) for reading: the source, or IOError with the system's reason.
  static util::StatusOr<std::unique_ptr<FileSource>> Open(const std::string& path);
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

  ReadOutcome readAhead(std::span<uint8_t> buf);

  // Whole multiples of the 4096-byte block, so blocks fall where a plain
  // block-wise reading puts them.
  static constexpr size_t kReadAhead = 64 * 4096;

  std::string name_;
  std::FILE* file_;  // null for standard input
  int fd_;
  bool regular_;
  std::unique_ptr<uint8_t[]> ahead_;  // regular files only
  size_t aheadPos_ = 0, aheadEnd_ = 0;
};

}  // namespace input
