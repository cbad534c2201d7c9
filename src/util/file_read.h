// Block-wise reading of a file through two callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace util {

struct ReadResult {
  int64_t count = 0;  // bytes handed on to onBlock (and accepted)
  std::string error;  // empty on success (end of file or onBlock said stop)
};

// Reads `fileName` from byte `offset` in blocks: each block is read into the
// buffer that `getBuf` supplies and handed to `onBlock`, which returns whether
// to go on. An open error or a read error ends the reading with its text.
ReadResult ReadFileBlockBufOffset(const std::string& fileName, int64_t offset,
                                  const std::function<bool(std::span<const uint8_t>)>& onBlock,
                                  const std::function<std::span<uint8_t>()>& getBuf);

inline ReadResult ReadFileBlockBuf(const std::string& fileName,
                                   const std::function<bool(std::span<const uint8_t>)>& onBlock,
                                   const std::function<std::span<uint8_t>()>& getBuf) {
  return ReadFileBlockBufOffset(fileName, 0, onBlock, getBuf);
}

}  // namespace util
