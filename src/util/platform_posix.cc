#ifndef _WIN32

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <boost/stacktrace/frame.hpp>

#include "util/file_path.h"
#include "util/mutex.h"
#include "util/platform.h"
#include "util/stop_flag.h"

namespace util {

StatusOr<std::string> ExecutableFilePath() {
#if defined(__linux__)
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return Status::IOError(std::strerror(errno));
  if (static_cast<size_t>(n) >= buf.size()) return Status::IOError("program path too long");
  buf.resize(static_cast<size_t>(n));
  return buf;
#else
  return Status::IOError("program path unknown on this system");
#endif
}

std::string ProgramArgument0() {
#if defined(__GLIBC__)
  return program_invocation_name != nullptr ? program_invocation_name : "";
#else
  return ExecutableFilePath().value_or(std::string());
#endif
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return out;
}

void HideArgumentPart(char* arg, size_t from, size_t len) {
  const size_t size = std::strlen(arg);
  if (len == 0 || from + len > size) return;
  arg[from] = '*';
  std::memmove(arg + from + 1, arg + from + len, size - from - len);
  // The freed tail is zeroed: /proc shows the whole argument area.
  const size_t shown = size - len + 1;
  std::memset(arg + shown, 0, size - shown + 1);
}

void PrepareStdStreams() {}

int64_t CoarseMonotonicNs() {
#if defined(CLOCK_MONOTONIC_COARSE)
  constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
  constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
  timespec ts;
  ::clock_gettime(kClock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string PathText(const std::filesystem::path& p) { return p.string(); }

bool WriteAllFd(int fd, std::string_view bytes) {
  size_t written = 0;
  return WriteAllFdReport(fd, bytes, written).ok();
}

Status WriteAllFdReport(int fd, std::string_view bytes, size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::IOError(std::strerror(errno));
    }
    if (n == 0) return Status::IOError(std::strerror(EIO));
    written += static_cast<size_t>(n);
  }
  return Status::OK();
}

unsigned ReopenClosedStdStreams() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    // The lowest free number is `fd` itself, as every lower one is open by now.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return closed;
}

namespace {
void OnStopSignal(int sig) {
  // A second signal ends at once; a stop for a gone output is no first one.
  if (StopRequested() && StopSignal() != kStopOutputGone) _exit(128 + sig);
  RequestStop(sig);
}
}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // Reads and writes go on after the handler: the loops check the stop request.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  // A closed terminal: an orderly end too, not a kill; unless nohup asked to
  // ignore it.
  struct sigaction hup {};
  if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) {
    ::sigaction(SIGHUP, &sa, nullptr);
  }
}

void StopHandlingDone() {}

StatusOr<size_t> WriteSomeFd(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Status::IOError(std::strerror(errno));
  }
}

Status RenameReplacing(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Status::IOError(std::strerror(errno));
  return Status::OK();
}

int CaptureStackFrames(void** frames, int max) {
  constexpr int kMax = 128;
  void* buf[kMax + 1];
  if (max > kMax) max = kMax;
  const int n = ::backtrace(buf, max + 1);  // frame 0 is this function
  for (int i = 1; i < n; ++i) frames[i - 1] = buf[i];
  return n > 0 ? n - 1 : 0;
}

StatusOr<int> OpenAppendFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
  if (fd < 0) return Status::IOError(std::strerror(errno));
  return fd;
}

StatusOr<int> OpenAppendExisting(const std::string& path) {
  // Non-blocking only for the open: a FIFO without a reader fails (ENXIO)
  // instead of stopping the writer until one comes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Status::IOError(std::strerror(errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

StatusOr<int> OpenTruncateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Status::IOError(std::strerror(errno));
  return fd;
}

StatusOr<int> OpenNewAppendFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0660);
  if (fd >= 0) return fd;
  const int e = errno;
  if (e == EEXIST) return Status::AlreadyExists(std::strerror(e));
  return Status::IOError(std::strerror(e));
}

StatusOr<int> OpenFileToLock(const std::string& path) {
  // Non-blocking: a FIFO put in the file's place must not stop the writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int e = errno;
  if (e == ENOENT) return Status::NotFound(std::strerror(e));
  return Status::IOError(std::strerror(e));
}

StatusOr<LockResult> TryLockFile(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::kHeld;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LockResult::kBusy;
    return Status::IOError(std::strerror(errno));
  }
}

void UnlockFile(int fd) { (void)::flock(fd, LOCK_UN); }

bool IsSameFile(int fd, const std::string& path) {
  struct stat a, b;
  if (::fstat(fd, &a) != 0 || ::lstat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {
FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  return id;
}
}  // namespace

FileIdentity IdentityOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

FileIdentity IdentityOfFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return IdentityOf(st);
}

int OpenNullDevice() { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

Status RedirectStdStream(int stdfd, int fd) {
  if (stdfd < 0 || stdfd > 2 || fd < 0) return Status::IOError(std::strerror(EINVAL));
  if (::dup2(fd, stdfd) < 0) {
    const int e = errno;
    return Status::IOError(std::strerror(e != 0 ? e : EINVAL));
  }
  return Status::OK();
}

std::FILE* OpenFileForRead(const std::string& path) {
  // A FIFO without a writer would hold the open itself, where no stop request
  // is looked at; the first read waits for the writer instead.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

int SeekFile(std::FILE* f, int64_t offset) {
  return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET);
}

bool IsRegularFileFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FdFileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool SeekFd(int fd, int64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  // A signal: back to the caller, who looks at the stop request; a read now
  // could block where no signal ends it. Other errors are left for the read.
  if (r < 0 && errno == EINTR) return false;
  return r != 0;
}

FdRead ReadSomeFd(int fd, std::span<uint8_t> buf) {
  FdRead r;
  const ssize_t n = ::read(fd, buf.data(), buf.size());
  if (n > 0) {
    r.n = static_cast<size_t>(n);
  } else if (n == 0) {
    r.end = true;
  } else if (errno != EINTR && errno != EAGAIN) {
    r.error = std::strerror(errno);
  }
  return r;
}

std::string StackFrameText(const void* address) {
  return boost::stacktrace::to_string(boost::stacktrace::frame(address));
}

bool LocalZoneAt(int64_t unix_sec, int32_t& utc_offset, std::string& abbrev) {
  const time_t tt = static_cast<time_t>(unix_sec);
  tm lt{};
  // The C library loads the zone rules lazily and keeps the abbreviation in
  // storage of its own; one lock keeps that load and our copy from racing.
  static Mutex mu;
  MutexLock guard(mu);
  if (localtime_r(&tt, &lt) == nullptr) return false;
  utc_offset = static_cast<int32_t>(lt.tm_gmtoff);
  abbrev = lt.tm_zone != nullptr ? lt.tm_zone : "";
  return true;
}

}  // namespace util

#endif  // !_WIN32
