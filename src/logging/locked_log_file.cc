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

enum class EntryKind { kNone, kFile, kOther };

EntryKind KindAt(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(util::FsPath(path), ec);
  if (ec || st.type() == std::filesystem::file_type::not_found) return EntryKind::kNone;
  return st.type() == std::filesystem::file_type::regular ? EntryKind::kFile : EntryKind::kOther;
}

enum class Step { kDone, kRetry, kHeld, kFailed };

// Moves the entry at `full` aside, holding the lock of the file there so that
// no live run's file is moved. kRetry once it is gone.
Step MoveAside(const std::string& full, std::string& err) {
  if (KindAt(full) == EntryKind::kFile) {
    const util::OpenedFd o = util::OpenFileToLock(full);
    if (o.failure == util::OpenFailure::kMissing) return Step::kRetry;
    if (o.fd >= 0) {
      const auto [lock, lockErr] = util::TryLockFile(o.fd);
      if (lock == util::LockResult::kBusy) {
        util::CloseFd(o.fd);
        return Step::kHeld;
      }
      if (lock == util::LockResult::kHeld && !util::IsSameFile(o.fd, full)) {
        CloseLockedLogFile(o.fd);
        return Step::kRetry;
      }
      // Locked, or a file system without locks: moved as it always was.
      err = CheckRotateFile(full);
      CloseLockedLogFile(o.fd);
      return err.empty() ? Step::kRetry : Step::kFailed;
    }
    // Not even readable: moved aside unlocked, as it always was.
  }
  // A link, a directory or the like cannot be locked; it is moved as it is.
  err = CheckRotateFile(full);
  return err.empty() ? Step::kRetry : Step::kFailed;
}

// One attempt at a fresh, locked file at `full`.
Step CreateLocked(const std::string& full, LockedLogFile& out) {
  if (std::string err = util::ForceCreateFilePath(full); !err.empty()) {
    out.err = std::move(err);
    return Step::kFailed;
  }
  const util::OpenedFd o = util::OpenNewAppendFile(full);
  if (o.failure == util::OpenFailure::kNameTaken) return Step::kRetry;
  if (o.fd < 0) {
    out.err = util::Sprintf("open %s: %s", full, o.err);
    return Step::kFailed;
  }
  const auto [lock, lockErr] = util::TryLockFile(o.fd);
  // Busy: another run found it before we locked it and is moving it aside.
  if (lock == util::LockResult::kBusy ||
      (lock == util::LockResult::kHeld && !util::IsSameFile(o.fd, full))) {
    CloseLockedLogFile(o.fd);
    return Step::kRetry;
  }
  out.fd = o.fd;
  out.path = full;
  out.lockErr = lockErr;
  return Step::kDone;
}

// A fresh locked file at `full`; kHeld when a live open holds the file there.
Step OpenFresh(const std::string& full, LockedLogFile& out) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    Step step;
    if (KindAt(full) != EntryKind::kNone) {
      step = MoveAside(full, out.err);
    } else {
      step = CreateLocked(full, out);
    }
    if (step != Step::kRetry) return step;
  }
  out.err =
      util::Sprintf("open %s: other runs kept replacing it (%d attempts)", full, kMaxAttempts);
  return Step::kFailed;
}

}  // namespace

std::string ProcessIdFileName(std::string_view base, std::string_view ext, int pid) {
  return util::Sprintf("%s-%d%s", base, pid, ext);
}

LockedLogFile OpenLockedLogFile(const std::string& base, const std::string& ext, bool ownName) {
  LockedLogFile out;
  const std::string full = base + ext;
  if (!ownName && OpenFresh(full, out) != Step::kHeld) return out;
  const std::string own = ProcessIdFileName(base, ext, util::ProcessId());
  out.ownName = true;
  if (OpenFresh(own, out) == Step::kHeld) {
    out.err = util::Sprintf("open %s: held by another run, and so is %s", full, own);
  }
  return out;
}

void CloseLockedLogFile(int fd) {
  if (fd < 0) return;
  util::UnlockFile(fd);
  util::CloseFd(fd);
}

}  // namespace logging
