#include "util/temp_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/platform.h"

namespace util {

StatusOr<std::unique_ptr<TempFile>> TempFile::Create(std::string_view stem) {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return Status::IOError("no temporary directory: " + ec.message());
  // A name no other run uses: the process id and a counter of this process;
  // one left by a run that died under the same id is taken over.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(stem) + "-" + std::to_string(ProcessId()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    const std::filesystem::path p = dir / name;
    if (attempt + 1 < 100 && std::filesystem::exists(p, ec)) continue;
    const std::string path = p.string();
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (f == nullptr) return Status::IOError(path + ": " + std::strerror(errno));
    return std::unique_ptr<TempFile>(new TempFile(f, path));
  }
  return Status::IOError("no free name in " + dir.string());
}

TempFile::~TempFile() {
  if (file_) std::fclose(file_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

bool TempFile::Truncate() {
  if (file_ == nullptr) return false;
  file_ = std::freopen(path_.c_str(), "w+b", file_);
  return file_ != nullptr;
}

}  // namespace util
