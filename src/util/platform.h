// The calls that differ between Windows and POSIX systems, in one place:
// platform_posix.cc and platform_win.cc each build on one kind of system only.
// Texts are UTF-8 on both; the Windows side converts at the system boundary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/status.h"

namespace util {

// The path of the running program file, or IOError with the system's text.
StatusOr<std::string> ExecutableFilePath();

// The command-line arguments as UTF-8 texts (on Windows from the wide command
// line, whatever the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Puts one '*' in place of bytes [from, from + len) of `arg`, an argument of
// main's own argv (not a copy), the rest of it moving up: a secret typed on the
// command line leaves what the process list shows (on Windows, the same text
// in the process's command line too). Out of range: nothing changes.
void HideArgumentPart(char* arg, size_t from, size_t len);

// Sets the standard streams up for our output: raw bytes (the tool writes its
// own line ends) and UTF-8 text on a Windows console. Idempotent.
void PrepareStdStreams();

int ProcessId();

// A monotonic clock in nanoseconds, cheap to read, with a resolution of a few
// milliseconds at worst.
int64_t CoarseMonotonicNs();

// A file-system path from a UTF-8 text.
std::filesystem::path FsPath(const std::string& utf8);

// The UTF-8 text of a file-system path, in the system's own separators.
std::string PathText(const std::filesystem::path& p);

// Writes all of `bytes` to descriptor `fd`. A Windows console gets them as
// Unicode text; anything else (a file, a pipe, a redirected stream) gets the
// bytes unchanged. False on a write error.
bool WriteAllFd(int fd, std::string_view bytes);

// WriteAllFd to standard error, for diagnostics that have nowhere else to go
// when it fails.
inline void WriteStderr(std::string_view bytes) { (void)WriteAllFd(2, bytes); }

// As WriteAllFd: IOError with the system's reason when not all bytes went out;
// how many did in `written` either way.
Status WriteAllFdReport(int fd, std::string_view bytes, size_t& written);

// Opens the null device onto each standard stream (0, 1, 2) that is closed, so
// that no file opened later takes its number. Bit n of the result: stream n was
// closed. Call before anything else is opened.
unsigned ReopenClosedStdStreams();

// Interrupts (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break and closing the
// console) raise util::RequestStop with the signal number (SIGINT for the
// console keys, SIGTERM for closing); a second one ends the process at once with
// status 128 + signal number.
void InstallStopHandlers();

// Tells a pending console-close handler that shutdown has finished, so the
// system may end the process (Windows); nothing elsewhere.
void StopHandlingDone();

// One write of up to all of `bytes` (a file, no console handling): how many
// went out, or IOError with the system's text when none could.
StatusOr<size_t> WriteSomeFd(int fd, std::string_view bytes);

// Renames `from` to `to`, replacing `to` when it exists; IOError with the
// system's text.
Status RenameReplacing(const std::string& from, const std::string& to);

// The return addresses of the calling thread's stack into `frames`, innermost
// first, starting with the caller of this function. How many were stored.
int CaptureStackFrames(void** frames, int max);

// Opens `path` for appending, creating it with permission bits 0660 where they
// exist. The descriptor, or IOError with the system's text.
StatusOr<int> OpenAppendFile(const std::string& path);

// Opens the existing `path` (a device, a FIFO, a terminal; a link followed) for
// appending, never creating it. A FIFO that no process reads is refused at once
// rather than waited on. The descriptor, or IOError with the system's text.
StatusOr<int> OpenAppendExisting(const std::string& path);

// Opens `path` for writing from its start, creating it (permission bits 0666
// less the umask where they exist) or truncating it. The descriptor, or IOError
// with the system's text.
StatusOr<int> OpenTruncateFile(const std::string& path);

// Creates `path` anew for appending, with permission bits 0660 where they
// exist. The descriptor; AlreadyExists when an entry of that name exists, else
// IOError, each with the system's text. The file can be renamed while open
// (Windows too).
StatusOr<int> OpenNewAppendFile(const std::string& path);

// Opens the existing file at `path` for reading, only to lock it (a link is not
// followed). The descriptor; NotFound when nothing of that name is there, else
// IOError. It can be renamed while open.
StatusOr<int> OpenFileToLock(const std::string& path);

enum class LockResult { kHeld, kBusy };

// Takes an exclusive advisory lock on the file open as `fd`, without waiting.
// kBusy when another descriptor holds it, in this process or another one: the
// lock belongs to the open, not to the process. IOError with the system's text
// when the file system cannot lock. Held until UnlockFile or the close.
StatusOr<LockResult> TryLockFile(int fd);
void UnlockFile(int fd);

// True iff `path` (a link not followed) names the file open as `fd`.
bool IsSameFile(int fd, const std::string& path);

// What tells one file from another, and its size now: the device and inode
// (the volume serial and file index on Windows).
struct FileIdentity {
  bool exists = false;  // false: nothing of that name, or the system cannot tell
  uint64_t device = 0;
  uint64_t index = 0;
  int64_t size = -1;

  bool SameFileAs(const FileIdentity& o) const {
    // Wine gives the volume serial 0 for a handle whose file was renamed since
    // it was opened; the index alone still tells the file.
    return exists && o.exists && index == o.index &&
           (device == o.device || device == 0 || o.device == 0);
  }
};

// The file `path` names now, links followed.
FileIdentity IdentityOfPath(const std::string& path);
// The file open as `fd`.
FileIdentity IdentityOfFd(int fd);

// True when `path` names the very file that standard input reads.
inline bool NamesStandardInput(const std::string& path) {
  return IdentityOfPath(path).SameFileAs(IdentityOfFd(0));
}

// A write-only descriptor on the null device, or -1.
int OpenNullDevice();

void CloseFd(int fd);

// Makes the standard stream `stdfd` (0, 1 or 2) refer to what `fd` refers to,
// for the C runtime and for the system; IOError with the system's text.
Status RedirectStdStream(int stdfd, int fd);

// Opens `path` (UTF-8) for reading bytes; null with errno set on failure.
std::FILE* OpenFileForRead(const std::string& path);

// Moves to byte `offset` from the start; 0 on success.
int SeekFile(std::FILE* f, int64_t offset);

// True when `fd` reads from a regular file (not a pipe, FIFO, socket or device).
bool IsRegularFileFd(int fd);

// The size in bytes of what `fd` reads from, or -1 when the system cannot tell.
int64_t FdFileSize(int fd);

// Moves the read position of `fd` to byte `offset` from the start; false on failure.
bool SeekFd(int fd, int64_t offset);

// Waits at most `timeout_ms` until a read of `fd` will not block (bytes, the end
// or an error are there). False when the time ran out first or a signal came.
bool WaitReadable(int fd, int timeout_ms);

// One read of up to buf.size() bytes: `n` bytes arrived, or the end was reached,
// or `error` says why not. All three empty: interrupted, try again.
struct FdRead {
  size_t n = 0;
  bool end = false;
  std::string error;
};
FdRead ReadSomeFd(int fd, std::span<uint8_t> buf);

// One frame of a call stack as text: "function at file:line" where the debug
// information tells, the address otherwise.
std::string StackFrameText(const void* address);

// The local zone at the Unix time `unix_sec`: seconds east of UTC and its
// abbreviation. False when the system cannot tell.
bool LocalZoneAt(int64_t unix_sec, int32_t& utc_offset, std::string& abbrev);

}  // namespace util
