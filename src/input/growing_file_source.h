// A regular file that another program keeps appending to, followed by its name
// like `tail -F`: a file cut back, rewritten, replaced or removed is noticed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input/byte_source.h"
#include "input/file_source.h"

namespace input {

class GrowingFileSource : public ByteSource {
 public:
  using Notice = std::function<void(std::string_view line)>;

  // How often the end of the file is looked at again once it has been reached.
  static constexpr std::chrono::milliseconds kPollEvery{50};

  // `file` must be a regular file, opened by its name. `notice` gets a line
  // whenever what the name shows changed: the file cut back or rewritten in
  // place, another file under the name, or no file of that name.
  GrowingFileSource(std::unique_ptr<FileSource> file, Notice notice);

  // Never ends by itself: at the end of the file it waits for more (kRetry).
  // Whenever reading starts again from the start of a file, what follows does
  // not continue the old bytes: kBreak. A file replaced under the name is read
  // to its end first, for what its writer added last.
  ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) override;
  std::string Name() const override { return name_; }

 private:
  // What the name shows now, after the end of the open file was reached: a
  // break or a failure, or nothing to do but read on.
  std::optional<ReadOutcome> look();
  ReadOutcome readAgain(const std::string& line);
  void keepTail(std::span<const uint8_t> bytes);
  // The bytes before the read position are still those handed over.
  bool tailUnchanged();
  void say(const std::string& line);

  // Bytes kept from the end of what was handed over: a file truncated and
  // written again past the read position differs there.
  static constexpr size_t kTail = 64;

  std::string name_;
  std::unique_ptr<FileSource> file_;
  Notice notice_;
  int64_t position_ = 0;
  std::string tail_;
  bool missing_said_ = false;
  bool at_end_ = false;
};

}  // namespace input
