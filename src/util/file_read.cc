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
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenFileForRead(fileName),
                                                    &std::fclose);
  if (!f) {
    r.error = std::strerror(errno);
    return r;
  }
  // Blocks are already large; a second buffer in between would only copy.
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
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
