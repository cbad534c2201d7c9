#include "util/file_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "util/platform.h"

namespace util {

ReadResult ReadFileBlockBufOffset(const std::string& fileName, int64_t offset,
                                  const std::function<bool(std::span<const uint8_t>)>& onBlock,
                                  const std::function<std::span<uint8_t>()>& getBuf) {
  ReadResult r;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenFileForRead(fileName), &std::fclose);
  if (!f) {
    r.error = std::strerror(errno);
    return r;
  }
  // One system call per 64 blocks: copying a block out of the buffer costs far
  // less than a call per block.
  std::setvbuf(f.get(), nullptr, _IOFBF, 64 * 4096);
  if (offset > 0) {
    (void)SeekFile(f.get(), offset);
  }
  for (;;) {
    std::span<uint8_t> buf = getBuf();
    if (buf.empty()) return r;
    errno = 0;
    const size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n == 0) {
      if (std::ferror(f.get())) r.error = std::strerror(errno != 0 ? errno : EIO);
      return r;
    }
    if (!onBlock(std::span<const uint8_t>(buf.data(), n))) return r;
    r.count += static_cast<int64_t>(n);
    if (n < buf.size()) {
      // A short read is the end of file or an error; the next read tells which.
      continue;
    }
  }
}

}  // namespace util
