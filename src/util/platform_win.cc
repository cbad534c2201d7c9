#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// These need windows.h before them.
#include <dbghelp.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>

#include "util/file_path.h"
#include "util/mutex.h"
#include "util/platform.h"
#include "util/stop_flag.h"

namespace util {

namespace {

// A bad descriptor must give an error value, not end the process.
void IgnoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}
const bool g_handler_set = (_set_invalid_parameter_handler(IgnoreInvalidParameter), true);

std::wstring Wide(std::string_view s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(std::wstring_view w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) text = Utf8(std::wstring_view(buf, n));
  if (buf != nullptr) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

// Whole UTF-8 sequences only, so that a character is never cut between two calls.
bool WriteConsoleUtf8(HANDLE h, std::string_view bytes) {
  const std::wstring w = Wide(bytes);
  const wchar_t* p = w.data();
  size_t left = w.size();
  while (left > 0) {
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(left > 16384 ? 16384 : left);
    if (!WriteConsoleW(h, p, chunk, &done, nullptr) || done == 0) return false;
    p += done;
    left -= done;
  }
  return true;
}

std::wstring ModuleFileName() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return std::wstring();
    buf.resize(buf.size() * 2);
  }
}

// Windows names zones in words. The usual abbreviation of the common ones, where
// the capitals of the name would mislead; otherwise the capitals, as "China
// Standard Time" gives "CST".
std::string ZoneAbbreviation(std::wstring_view name) {
  static const struct {
    const wchar_t* name;
    const char* abbrev;
  } kKnown[] = {
      {L"Coordinated Universal Time", "UTC"},
      {L"UTC", "UTC"},
      {L"Greenwich Standard Time", "GMT"},
      {L"Greenwich Daylight Time", "GMT"},
      {L"GMT Standard Time", "GMT"},
      {L"GMT Daylight Time", "BST"},
      {L"W. Europe Standard Time", "CET"},
      {L"W. Europe Daylight Time", "CEST"},
      {L"Central Europe Standard Time", "CET"},
      {L"Central Europe Daylight Time", "CEST"},
      {L"Central European Standard Time", "CET"},
      {L"Central European Daylight Time", "CEST"},
      {L"Romance Standard Time", "CET"},
      {L"Romance Daylight Time", "CEST"},
      {L"E. Europe Standard Time", "EET"},
      {L"E. Europe Daylight Time", "EEST"},
      {L"FLE Standard Time", "EET"},
      {L"FLE Daylight Time", "EEST"},
      {L"GTB Standard Time", "EET"},
      {L"GTB Daylight Time", "EEST"},
      {L"Russian Standard Time", "MSK"},
      {L"Tokyo Standard Time", "JST"},
      {L"Korea Standard Time", "KST"},
      {L"India Standard Time", "IST"},
      {L"AUS Eastern Standard Time", "AEST"},
      {L"AUS Eastern Daylight Time", "AEDT"},
      {L"Taipei Standard Time", "CST"},
      {L"Singapore Standard Time", "SGT"},
  };
  if (name.empty()) return "UTC";
  for (const auto& k : kKnown) {
    if (name == k.name) return k.abbrev;
  }
  std::string caps;
  for (wchar_t c : name) {
    if (c >= L'A' && c <= L'Z') caps.push_back(static_cast<char>(c));
  }
  return caps.empty() ? Utf8(name) : caps;
}

}  // namespace

StatusOr<std::string> ExecutableFilePath() {
  const std::wstring w = ModuleFileName();
  if (w.empty()) return Status::IOError(SystemErrorText(GetLastError()));
  return Utf8(w);
}

std::string ProgramArgument0() {
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::string arg0;
  if (argv != nullptr && n > 0) arg0 = Utf8(argv[0]);
  if (argv != nullptr) LocalFree(argv);
  if (arg0.empty()) arg0 = ExecutableFilePath().value_or(std::string());
  return arg0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  if (wargv != nullptr && n == argc) {
    for (int i = 0; i < n; ++i) out.push_back(Utf8(wargv[i]));
  } else {
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  if (wargv != nullptr) LocalFree(wargv);
  return out;
}

void HideArgumentPart(char* arg, size_t from, size_t len) {
  const size_t size = std::strlen(arg);
  if (len == 0 || from + len > size) return;
  // The process list shows the command line the process was started with.
  const std::wstring secret = Wide(std::string_view(arg + from, len));
  if (wchar_t* line = GetCommandLineW(); line != nullptr && !secret.empty()) {
    for (wchar_t* at = std::wcsstr(line, secret.c_str()); at != nullptr;
         at = std::wcsstr(at + secret.size(), secret.c_str())) {
      std::wmemset(at, L'*', secret.size());
    }
  }
  arg[from] = '*';
  std::memmove(arg + from + 1, arg + from + len, size - from - len);
  const size_t shown = size - len + 1;
  std::memset(arg + shown, 0, size - shown + 1);
}

void PrepareStdStreams() {
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

int64_t CoarseMonotonicNs() { return static_cast<int64_t>(GetTickCount64()) * 1000000; }

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::string PathText(const std::filesystem::path& p) { return Utf8(p.native()); }

bool WriteAllFd(int fd, std::string_view bytes) {
  size_t written = 0;
  return WriteAllFdReport(fd, bytes, written).ok();
}

Status WriteAllFdReport(int fd, std::string_view bytes, size_t& written) {
  written = 0;
  const intptr_t raw = _get_osfhandle(fd);
  if (raw == -1 || raw == -2) return Status::IOError(std::strerror(EBADF));
  const HANDLE h = reinterpret_cast<HANDLE>(raw);
  if (IsConsole(h)) {
    if (!WriteConsoleUtf8(h, bytes)) return Status::IOError(SystemErrorText(GetLastError()));
    written = bytes.size();
    return Status::OK();
  }
  while (written < bytes.size()) {
    DWORD done = 0;
    const size_t left = bytes.size() - written;
    const DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left);
    if (!WriteFile(h, bytes.data() + written, chunk, &done, nullptr)) {
      return Status::IOError(SystemErrorText(GetLastError()));
    }
    if (done == 0) return Status::IOError(std::strerror(EIO));
    written += done;
  }
  return Status::OK();
}

unsigned ReopenClosedStdStreams() {
  static const DWORD kStdHandle[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const intptr_t raw = _get_osfhandle(fd);
    if (raw != -1 && raw != -2) continue;
    closed |= 1u << fd;
    const int null = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (null < 0) continue;
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
    SetStdHandle(kStdHandle[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  }
  return closed;
}

namespace {

std::atomic<bool> g_stop_done{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int sig = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? SIGINT : SIGTERM;
  if (StopRequested() && StopSignal() != kStopOutputGone) ExitProcess(static_cast<UINT>(128 + sig));
  RequestStop(sig);
  if (sig == SIGTERM) {
    // The system ends the process as soon as this returns: give the run its
    // clean end first, within the few seconds the system allows.
    for (int i = 0; i < 450 && !g_stop_done.load(); ++i) Sleep(10);
  }
  return TRUE;
}

}  // namespace

void InstallStopHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void StopHandlingDone() { g_stop_done.store(true); }

StatusOr<size_t> WriteSomeFd(int fd, std::string_view bytes) {
  const intptr_t raw = _get_osfhandle(fd);
  if (raw == -1 || raw == -2) return Status::IOError(std::strerror(EBADF));
  DWORD done = 0;
  const DWORD chunk = static_cast<DWORD>(bytes.size() > (1u << 30) ? (1u << 30) : bytes.size());
  if (!WriteFile(reinterpret_cast<HANDLE>(raw), bytes.data(), chunk, &done, nullptr)) {
    return Status::IOError(SystemErrorText(GetLastError()));
  }
  return static_cast<size_t>(done);
}

Status RenameReplacing(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Status::IOError(SystemErrorText(GetLastError()));
  }
  return Status::OK();
}

int CaptureStackFrames(void** frames, int max) {
  if (max <= 0) return 0;
  // Skips this function's own frame.
  return RtlCaptureStackBackTrace(1, static_cast<DWORD>(max > 61 ? 61 : max), frames, nullptr);
}

StatusOr<int> OpenAppendFile(const std::string& path) {
  const int fd =
      _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) return Status::IOError(std::strerror(errno));
  return fd;
}

StatusOr<int> OpenAppendExisting(const std::string& path) {
  const int fd = _wopen(Wide(path).c_str(), _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return Status::IOError(std::strerror(errno));
  return fd;
}

StatusOr<int> OpenTruncateFile(const std::string& path) {
  const int fd =
      _wopen(Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (fd < 0) return Status::IOError(std::strerror(errno));
  return fd;
}

namespace {

// What a failed CreateFileW means to the caller: the one case it reacts to
// (a name taken, a file missing) or any other failure.
enum class NamedFailure { kNameTaken, kMissing };

// A descriptor on a new handle to `path` that another open, and a rename, can share.
StatusOr<int> OpenShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                         int crtFlags, NamedFailure failure) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (failure == NamedFailure::kMissing &&
        (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)) {
      return Status::NotFound(SystemErrorText(e));
    }
    if (failure == NamedFailure::kNameTaken &&
        (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)) {
      return Status::AlreadyExists(SystemErrorText(e));
    }
    return Status::IOError(SystemErrorText(e));
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crtFlags);
  if (fd < 0) {
    CloseHandle(h);
    return Status::IOError(std::strerror(EMFILE));
  }
  return fd;
}

HANDLE FdHandle(int fd) {
  const intptr_t raw = _get_osfhandle(fd);
  return raw == -1 || raw == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(raw);
}

// Far beyond any real file's end, so the lock never stands in the way of
// reading or appending (Windows locks are enforced on the bytes they cover).
OVERLAPPED LockRange() {
  OVERLAPPED ov{};
  ov.Offset = 0;
  ov.OffsetHigh = 0x40000000;
  return ov;
}

}  // namespace

StatusOr<int> OpenNewAppendFile(const std::string& path) {
  // Appending data only: every write lands at the end, whoever else writes.
  return OpenShared(path, GENERIC_READ | FILE_APPEND_DATA, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    _O_WRONLY | _O_APPEND | _O_BINARY, NamedFailure::kNameTaken);
}

StatusOr<int> OpenFileToLock(const std::string& path) {
  return OpenShared(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                    _O_RDONLY | _O_BINARY, NamedFailure::kMissing);
}

StatusOr<LockResult> TryLockFile(int fd) {
  const HANDLE h = FdHandle(fd);
  if (h == INVALID_HANDLE_VALUE) return Status::IOError(std::strerror(EBADF));
  OVERLAPPED ov = LockRange();
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    return LockResult::kHeld;
  }
  const DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return LockResult::kBusy;
  return Status::IOError(SystemErrorText(e));
}

void UnlockFile(int fd) {
  const HANDLE h = FdHandle(fd);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED ov = LockRange();
  UnlockFileEx(h, 0, 1, 0, &ov);
}

bool IsSameFile(int fd, const std::string& path) {
  const HANDLE h = FdHandle(fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  const HANDLE p =
      CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (p == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool ok = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(p, &b);
  CloseHandle(p);
  // Wine gives the volume serial 0 for a handle whose file was renamed since it
  // was opened; the index alone still tells the file.
  const bool sameVolume = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber ||
                          a.dwVolumeSerialNumber == 0 || b.dwVolumeSerialNumber == 0;
  return ok && sameVolume && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

namespace {
FileIdentity IdentityOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return {};
  FileIdentity id;
  id.exists = true;
  id.device = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return id;
}
}  // namespace

FileIdentity IdentityOfPath(const std::string& path) {
  const HANDLE p = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (p == INVALID_HANDLE_VALUE) return {};
  const FileIdentity id = IdentityOfHandle(p);
  CloseHandle(p);
  return id;
}

FileIdentity IdentityOfFd(int fd) { return IdentityOfHandle(FdHandle(fd)); }

int OpenNullDevice() { return _open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT); }

void CloseFd(int fd) {
  if (fd >= 0) _close(fd);
}

Status RedirectStdStream(int stdfd, int fd) {
  static const DWORD kStdHandle[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (stdfd < 0 || stdfd > 2 || fd < 0) return Status::IOError(std::strerror(EINVAL));
  const intptr_t raw = _get_osfhandle(fd);
  if (raw == -1 || raw == -2) return Status::IOError(std::strerror(EBADF));
  // The system's handle is what SetStdHandle sets; the C runtime's descriptor
  // follows it so that writes through either one reach the same file.
  if (_dup2(fd, stdfd) != 0) return Status::IOError(std::strerror(errno != 0 ? errno : EBADF));
  SetLastError(0);
  if (!SetStdHandle(kStdHandle[stdfd], reinterpret_cast<HANDLE>(_get_osfhandle(stdfd)))) {
    const DWORD e = GetLastError();
    return Status::IOError(e != 0 ? SystemErrorText(e) : std::strerror(EINVAL));
  }
  return Status::OK();
}

namespace {
// The C runtime's errno for a failed open, as _wfopen would set it.
int OpenErrno(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EINVAL;
  }
}
}  // namespace

std::FILE* OpenFileForRead(const std::string& path) {
  // Shared for deletion too, so that a followed file can still be renamed
  // away by its writer's rotation.
  const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = OpenErrno(GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "rb");
  if (f == nullptr) _close(fd);
  return f;
}

int SeekFile(std::FILE* f, int64_t offset) { return _fseeki64(f, offset, SEEK_SET); }

bool IsRegularFileFd(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

int64_t FdFileSize(int fd) {
  const int64_t n = _filelengthi64(fd);
  return n < 0 ? -1 : n;
}

bool SeekFd(int fd, int64_t offset) { return _lseeki64(fd, offset, SEEK_SET) >= 0; }

bool WaitReadable(int fd, int timeout_ms) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return true;
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE: {
      // Anonymous pipes cannot be waited on; look into them in short steps.
      const ULONGLONG deadline =
          GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
      for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) || avail > 0) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(5);
      }
    }
    case FILE_TYPE_CHAR:
      return WaitForSingleObject(h, static_cast<DWORD>(timeout_ms < 0 ? 0 : timeout_ms)) !=
             WAIT_TIMEOUT;
    default:
      return true;
  }
}

FdRead ReadSomeFd(int fd, std::span<uint8_t> buf) {
  FdRead r;
  const unsigned want = static_cast<unsigned>(buf.size() > (1u << 30) ? (1u << 30) : buf.size());
  const int n = _read(fd, buf.data(), want);
  if (n > 0) {
    r.n = static_cast<size_t>(n);
  } else if (n == 0) {
    r.end = true;
  } else if (errno != EINTR) {
    r.error = std::strerror(errno);
  }
  return r;
}

// The debug help library reads the DWARF line tables of our own build (under Wine)
// or the COFF symbols (on Windows). It is not thread-safe: one caller at a time.
std::string StackFrameText(const void* address) {
  static Mutex mu;
  MutexLock lk(mu);
  const HANDLE process = GetCurrentProcess();
  static const bool ready = [process] {
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    return SymInitialize(process, nullptr, TRUE) != FALSE;
  }();
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%p", address);
  if (!ready) return hex;
  const DWORD64 addr = reinterpret_cast<DWORD64>(address);
  alignas(SYMBOL_INFO) char buf[sizeof(SYMBOL_INFO) + 1024];
  auto* sym = reinterpret_cast<SYMBOL_INFO*>(buf);
  sym->SizeOfStruct = sizeof(SYMBOL_INFO);
  sym->MaxNameLen = 1024;
  DWORD64 displacement = 0;
  if (!SymFromAddr(process, addr, &displacement, sym)) return hex;
  std::string text(sym->Name, sym->NameLen);
  IMAGEHLP_LINE64 line{};
  line.SizeOfStruct = sizeof line;
  DWORD line_displacement = 0;
  if (SymGetLineFromAddr64(process, addr, &line_displacement, &line) && line.FileName != nullptr) {
    text += " at ";
    text += line.FileName;
    text += ':';
    text += std::to_string(line.LineNumber);
  }
  return text;
}

bool LocalZoneAt(int64_t unix_sec, int32_t& utc_offset, std::string& abbrev) {
  constexpr int64_t kFileTimeEpoch = 11644473600;  // 1601-01-01 to 1970-01-01, seconds
  if (unix_sec < -kFileTimeEpoch || unix_sec > 910692730085LL) return false;
  const uint64_t ticks = static_cast<uint64_t>(unix_sec + kFileTimeEpoch) * 10000000ULL;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&ft, &utc)) return false;
  TIME_ZONE_INFORMATION tzi{};
  if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return false;
  if (!SystemTimeToTzSpecificLocalTime(&tzi, &utc, &local)) return false;
  FILETIME lft;
  if (!SystemTimeToFileTime(&local, &lft)) return false;
  const int64_t lticks =
      static_cast<int64_t>((static_cast<uint64_t>(lft.dwHighDateTime) << 32) | lft.dwLowDateTime);
  utc_offset = static_cast<int32_t>((lticks - static_cast<int64_t>(ticks)) / 10000000LL);
  const bool daylight =
      tzi.DaylightDate.wMonth != 0 && utc_offset != -(tzi.Bias + tzi.StandardBias) * 60;
  abbrev = ZoneAbbreviation(daylight ? tzi.DaylightName : tzi.StandardName);
  return true;
}

}  // namespace util

#endif  // _WIN32
