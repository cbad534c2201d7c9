#include "logging/locked_log_file.h"

#include <filesystem>

#include "logging/type_file_writer.h"
#include "util/file_path.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace logging {

namespace {

// Each retry means another run changed the name in the meantime; a run that
// keeps losing that race this often says so instead of trying forever.
constexpr int kMaxAttempts = 100;

enum class Step { kDone, kRetry, kHeld, kFailed };

// What a log file name names. Only a regular file is ours to move aside; a
// device, FIFO or terminal (or a link, as /dev/stderr is) is written where it
// is; a link is never moved, nor what it points to.
enum class EntryKind { kNone, kFile, kStream, kRefused };

EntryKind KindAt(const std::string& path, std::string* why = nullptr) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p = util::FsPath(path);
  const fs::file_status own = fs::symlink_status(p, ec);
  if (own.type() == fs::file_type::not_found) return EntryKind::kNone;
  if (ec) {
    if (why != nullptr) *why = ec.message();
    return EntryKind::kRefused;
  }
  if (own.type() == fs::file_type::regular) return EntryKind::kFile;
  const fs::file_status target = fs::is_symlink(own) ? fs::status(p, ec) : own;
  std::string reason;
  switch (target.type()) {
    case fs::file_type::character:
    case fs::file_type::fifo:
    case fs::file_type::regular:  // through a link
      return EntryKind::kStream;
    case fs::file_type::directory:
      reason = "it is a directory";
      break;
    case fs::file_type::not_found:
      reason = "it is a link to nothing";
      break;
    default:
      reason = "it is neither a regular file nor a character device nor a FIFO";
  }
  if (why != nullptr) *why = std::move(reason);
  return EntryKind::kRefused;
}

// Appends to the device, FIFO or linked file at `full` as it is: no lock, no
// backups, shared with whoever else writes there.
Step OpenStream(const std::string& full, LockedLogFile& out, std::string& err) {
  util::StatusOr<int> fd = util::OpenAppendExisting(full);
  if (!fd.ok()) {
    err = util::Sprintf("open %s: %s", full, fd.status().message());
    return Step::kFailed;
  }
  out.fd = fd.value();
  out.path = full;
  return Step::kDone;
}

// Moves the regular file at `full` aside, holding its lock so that no live
// run's file is moved. kRetry once it is gone.
Step MoveAside(const std::string& full, std::string& err) {
  const util::StatusOr<int> o = util::OpenFileToLock(full);
  if (o.status().IsNotFound()) return Step::kRetry;
  if (o.ok()) {
    const int fd = o.value();
    const util::StatusOr<util::LockResult> lock = util::TryLockFile(fd);
    if (lock.ok() && lock.value() == util::LockResult::kBusy) {
      util::CloseFd(fd);
      return Step::kHeld;
    }
    if (lock.ok() && !util::IsSameFile(fd, full)) {
      CloseLockedLogFile(fd);
      return Step::kRetry;
    }
    // Locked, or a file system without locks: moved as it always was.
    const util::Status st = CheckRotateFile(full);
    CloseLockedLogFile(fd);
    err = st.message();
    return st.ok() ? Step::kRetry : Step::kFailed;
  }
  // Not even readable: moved aside unlocked, as it always was.
  const util::Status st = CheckRotateFile(full);
  err = st.message();
  return st.ok() ? Step::kRetry : Step::kFailed;
}

// One attempt at a fresh, locked file at `full`.
Step CreateLocked(const std::string& full, LockedLogFile& out, std::string& err) {
  if (const util::Status st = util::ForceCreateFilePath(full); !st.ok()) {
    err = st.message();
    return Step::kFailed;
  }
  const util::StatusOr<int> o = util::OpenNewAppendFile(full);
  if (o.status().IsAlreadyExists()) return Step::kRetry;
  if (!o.ok()) {
    err = util::Sprintf("open %s: %s", full, o.status().message());
    return Step::kFailed;
  }
  const int fd = o.value();
  const util::StatusOr<util::LockResult> lock = util::TryLockFile(fd);
  // Busy: another run found it before we locked it and is moving it aside.
  if (lock.ok() && (lock.value() == util::LockResult::kBusy || !util::IsSameFile(fd, full))) {
    CloseLockedLogFile(fd);
    return Step::kRetry;
  }
  out.fd = fd;
  out.path = full;
  out.lockErr = lock.status().message();
  return Step::kDone;
}

// A fresh locked file at `full`; kHeld when a live open holds the file there,
// kFailed with `err` when nothing could be opened.
Step OpenFresh(const std::string& full, LockedLogFile& out, std::string& err) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    Step step = Step::kFailed;
    std::string why;
    switch (KindAt(full, &why)) {
      case EntryKind::kNone:
        step = CreateLocked(full, out, err);
        break;
      case EntryKind::kFile:
        step = MoveAside(full, err);
        break;
      case EntryKind::kStream:
        return OpenStream(full, out, err);
      case EntryKind::kRefused:
        err = util::Sprintf("open %s: refused as a log file: %s", full, why);
        return Step::kFailed;
    }
    if (step != Step::kRetry) return step;
  }
  err = util::Sprintf("open %s: other runs kept replacing it (%d attempts)", full, kMaxAttempts);
  return Step::kFailed;
}

}  // namespace

std::string ProcessIdFileName(std::string_view base, std::string_view ext, int pid) {
  return util::Sprintf("%s-%d%s", base, pid, ext);
}

util::StatusOr<LockedLogFile> OpenLockedLogFile(const std::string& base, const std::string& ext,
                                                bool ownName) {
  LockedLogFile out;
  std::string err;
  const std::string full = base + ext;
  Step step = Step::kHeld;
  if (!ownName) step = OpenFresh(full, out, err);
  if (step == Step::kHeld) {
    const std::string own = ProcessIdFileName(base, ext, util::ProcessId());
    out.ownName = true;
    step = OpenFresh(own, out, err);
    if (step == Step::kHeld) {
      err = util::Sprintf("open %s: held by another run, and so is %s", full, own);
    }
  }
  if (step != Step::kDone) return util::Status::IOError(std::move(err));
  return out;
}

void CloseLockedLogFile(int fd) {
  if (fd < 0) return;
  util::UnlockFile(fd);
  util::CloseFd(fd);
}

}  // namespace logging
