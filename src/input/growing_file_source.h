// A regular file that another program keeps appending to, read like `tail -f`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

  // `file` must be a regular file. `notice` gets a line when the file was cut
  // back (a logger starting it anew); reading then goes on from its start.
  GrowingFileSource(std::unique_ptr<FileSource> file, Notice notice);

  // Never ends by itself: at the end of the file it waits for more (kRetry).
  // A file cut back gives kBreak, since what follows does not continue the old bytes.
  ReadOutcome Read(std::span<uint8_t> buf, std::chrono::milliseconds timeout) override;
  std::string Name() const override { return file_->Name(); }

 private:
  std::unique_ptr<FileSource> file_;
  Notice notice_;
  int64_t position_ = 0;
};

}  // namespace input
