#include "logging/type_file_writer.h"

#include <algorithm>
#include <any>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "logging/locked_log_file.h"
#include "logging/output_failures.h"
#include "util/file_path.h"
#include "util/platform.h"
#include "util/sprintf.h"
#include "util/status.h"

namespace logging {

namespace {

std::filesystem::file_type EntryType(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(util::FsPath(path), ec);
  return ec ? std::filesystem::file_type::not_found : st.type();
}

bool EntryExists(const std::string& path) {
  return EntryType(path) != std::filesystem::file_type::not_found;
}

std::string RenameError(const std::string& from, const std::string& to, const std::string& err) {
  return util::Sprintf("rename %s %s: %s", from, to, err);
}

// Writes all of `s` to `fd`; `done` counts the bytes that went out, failure or not.
util::Status WriteAll(int fd, std::string_view s, size_t& done) {
  done = 0;
  while (done < s.size()) {
    const util::StatusOr<size_t> n = util::WriteSomeFd(fd, s.substr(done));
    if (!n.ok()) return n.status();
    done += n.value();
  }
  return util::Status::OK();
}

std::string_view WithoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

util::Status CheckRotateFile(const std::string& path) {
  const std::filesystem::file_type type = EntryType(path);
  if (type == std::filesystem::file_type::not_found) return util::Status::OK();
  // A device, FIFO, link or directory in the name's place is never moved.
  if (type != std::filesystem::file_type::regular) {
    return util::Status::IOError(
        util::Sprintf("CheckRotateFile: %s is not a regular file\n", path));
  }
  int errcnt = 0;
  std::string lastErr;
  for (int n = 99; n >= 1; --n) {
    const std::string from = path + "." + std::to_string(n);
    if (!EntryExists(from)) continue;
    const std::string to = path + "." + std::to_string(n + 1);
    if (const util::Status st = util::RenameReplacing(from, to); !st.ok()) {
      ++errcnt;
      lastErr = RenameError(from, to, st.message());
    }
  }
  if (errcnt > 0) {
    util::WriteStderr(util::Sprintf("[%s]CheckRotateFile, errcnt:%d, last err:%v\r\n", NowString(),
                                    errcnt, lastErr));
  }
  const std::string first = path + ".1";
  if (const util::Status st = util::RenameReplacing(path, first); !st.ok()) {
    return util::Status::IOError(
        util::Sprintf("CheckRotateFile Rename: %s\n", RenameError(path, first, st.message())));
  }
  return util::Status::OK();
}

// ---- type record ----

util::Status loggerTypeFileRec::flush() {
  if (fileWriter.empty() || file < 0) return util::Status::OK();
  size_t written = 0;
  util::Status st = WriteAll(file, fileWriter, written);
  if (!st.ok()) {
    const std::string& err = st.message();
    // Records not wholly written are lost; a cut record counts as lost.
    uint64_t lost = 0;
    for (size_t end : recordEnds) lost += end > written ? 1 : 0;
    NoteOutputFailure(filePath, err, lost,
                      util::Sprintf("FileLogWriter(%s) flush err write %s: %s\n",
                                    owner->filenamefmt, filePath, err));
  }
  fileWriter.clear();
  recordEnds.clear();
  return st;
}

util::Status loggerTypeFileRec::write(std::string_view line) {
  if (fileWriter.size() + line.size() > bufferSize) {
    if (util::Status st = flush(); !st.ok()) {
      // The line that made room is lost with the buffer (said there already).
      NoteOutputFailure(filePath, st.message(), 1);
      return st;
    }
  }
  // A line larger than the whole buffer goes straight to the file.
  if (line.size() >= bufferSize) {
    size_t written = 0;
    util::Status st = WriteAll(file, line, written);
    if (!st.ok()) {
      NoteOutputFailure(filePath, st.message(), 1,
                        util::Sprintf("FileLogWriter(%q): write %s: %s\n", owner->filenamefmt,
                                      filePath, st.message()));
    }
    return st;
  }
  fileWriter.append(line);
  recordEnds.push_back(fileWriter.size());
  return util::Status::OK();
}

void loggerTypeFileRec::closeFile() {
  if (file < 0) return;
  (void)flush();  // a failure is reported there
  CloseLockedLogFile(file);
  file = -1;
  fileWriter.clear();
  recordEnds.clear();
}

util::Status loggerTypeFileRec::checkFile(const LogRecord& record) {
  nameBuf.clear();
  nameFmt.Append(nameBuf, record);
  if (file >= 0 && nameBuf == lastfilename) return util::Status::OK();
  closeFile();
  std::string base = nameBuf;
  if (!typestr.empty()) {
    base.push_back('-');
    base.append(typestr);
  }
  const std::string full = base + owner->fileext;
  filePath = full;
  util::StatusOr<LockedLogFile> locked =
      OpenLockedLogFile(base, owner->fileext, owner->divertedFrom(full));
  if (!locked.ok()) return locked.status();
  const LockedLogFile& opened = locked.value();
  filePath = opened.path;
  owner->noteOpened(full, opened);
  lastfilename = nameBuf;
  file = opened.fd;
  curr_file_size = 0;
  bufferSize = static_cast<size_t>(std::clamp<int64_t>(owner->cache_size, 0, kMaxFileCacheSize));
  if (bufferSize == 0) bufferSize = 4096;
  fileWriter.clear();
  if (fileWriter.capacity() < bufferSize) fileWriter.reserve(bufferSize);
  return util::Status::OK();
}

void loggerTypeFileRec::onTaskLogRec(task::MultiGroupTaskRec& task) {
  if (task.Args.empty()) return;
  const LogRecordPtr* record = std::any_cast<LogRecordPtr>(&task.Args[0]);
  if (record == nullptr || !*record) return;
  const LoggerTypeFileWriter& w = *owner;
  // Said once per file and reason, not for every record; the end of the run
  // counts the records lost.
  if (const util::Status st = checkFile(**record); !st.ok()) {
    NoteOutputFailure(filePath, WithoutLineEnd(st.message()), 1,
                      util::Sprintf("FileLogWriter(%q): %s\n", w.filenamefmt, st.message()));
    return;
  }
  lineBuf.clear();
  lineFmt.Append(lineBuf, **record);
  TagStreamLines(lineBuf, 0, **record);
  // A failed write is reported where it happens.
  if (!write(lineBuf).ok()) return;
  curr_file_size += static_cast<int64_t>(lineBuf.size());
  if (w.cache_size <= 0) (void)flush();
  if (w.max_file_size > 0 && curr_file_size >= w.max_file_size) {
    closeFile();
    curr_file_size = 0;
    lastfilename.clear();
  }
}

// ---- writer ----

namespace {
std::atomic<uint64_t> g_next_writer{1};

// The memory a queued record holds beyond its fixed parts, which the group
// queue's record limit bounds already.
int64_t RecordBytes(const LogRecord& r) {
  return static_cast<int64_t>(r.Msg.capacity() + r.Source.capacity() + r.Typestr.capacity() +
                              r.Buf.capacity());
}
}  // namespace

std::shared_ptr<task::MultiGroupTask> FileWritersScheduler() {
  // Never destroyed: its workers run until the process ends.
  static const std::shared_ptr<task::MultiGroupTask>* const shared = [] {
    auto t = task::NewMultiGroupTask();
    t->ConfigMinWork(kFileWritersMinWork);
    t->ConfigMaxWork(kFileWritersMaxWork);
    t->Start();
    return new std::shared_ptr<task::MultiGroupTask>(std::move(t));
  }();
  return *shared;
}

void LoggerTypeFileWriter::Pending::Add(int64_t size) {
  util::MutexLock lk(mu);
  // One record always goes, whatever its size.
  if (bytes + size > kMaxUnwrittenBytes && n > 0) {
    ++waiting;
    while (bytes + size > kMaxUnwrittenBytes && n > 0) cv.Wait(mu);
    --waiting;
  }
  ++n;
  bytes += size;
}

void LoggerTypeFileWriter::Pending::Done(int64_t size) {
  util::MutexLock lk(mu);
  bytes -= size;
  --n;
  if (waiting > 0) cv.SignalAll();
}

void LoggerTypeFileWriter::Pending::WaitZero() {
  util::MutexLock lk(mu);
  ++waiting;
  while (n > 0) cv.Wait(mu);
  --waiting;
}

LoggerTypeFileWriter::LoggerTypeFileWriter()
    : keyPrefix_(std::to_string(g_next_writer.fetch_add(1)) + "|") {}

std::string LoggerTypeFileWriter::GroupKey(std::string_view type) const {
  std::string key = keyPrefix_;
  key.append(type);
  return key;
}

LoggerTypeFileWriter::~LoggerTypeFileWriter() {
  // The scheduler's tasks point at the type records: they must be done first.
  Close();
}

std::shared_ptr<LoggerTypeFileWriter> NewLoggerTypeFileWriter(
    std::string_view filename, std::shared_ptr<task::MultiGroupTask> scheduler) {
  auto w = std::make_shared<LoggerTypeFileWriter>();
  w->ConfigFileFormat(filename);
  w->taskWorker = scheduler ? std::move(scheduler) : FileWritersScheduler();
  return w;
}

void LoggerTypeFileWriter::ConfigFileFormat(std::string_view filename) {
  filenamefmt = util::DeleteFileNameExt(filename);
  fileext = std::string(filename.substr(filenamefmt.size()));
}

std::string LoggerTypeFileWriter::Describe() const {
  return util::Sprintf("LoggerTypeFileWriter(%s%s)", filenamefmt, fileext);
}

bool LoggerTypeFileWriter::divertedFrom(const std::string& full) {
  util::MutexLock lk(told_mu_);
  return diverted_.count(full) != 0;
}

void LoggerTypeFileWriter::noteOpened(const std::string& full, const LockedLogFile& opened) {
  bool diverted = false, unlocked = false;
  {
    util::MutexLock lk(told_mu_);
    if (opened.ownName) diverted = diverted_.insert(full).second;
    if (!opened.lockErr.empty()) unlocked = unlocked_.insert(opened.path).second;
  }
  if (diverted) {
    util::WriteStderr(util::Sprintf(
        "FileLogWriter(%q): %s is held by another run; this run writes to %s instead\n",
        filenamefmt, full, opened.path));
  }
  if (unlocked) {
    util::WriteStderr(
        util::Sprintf("FileLogWriter(%q): cannot lock %s (%s); another run could write to it too\n",
                      filenamefmt, opened.path, opened.lockErr));
  }
}

loggerTypeFileRec* LoggerTypeFileWriter::newRec() {
  util::MutexLock lk(pool_mu_);
  loggerTypeFileRec* rec;
  if (!freeRecs_.empty()) {
    rec = freeRecs_.back();
    freeRecs_.pop_back();
  } else {
    recs_.push_back(std::make_unique<loggerTypeFileRec>());
    rec = recs_.back().get();
  }
  rec->poolState.store(1);
  return rec;
}

void LoggerTypeFileWriter::giveBack(loggerTypeFileRec* rec) {
  int32_t expected = 1;
  if (!rec->poolState.compare_exchange_strong(expected, 0)) return;
  rec->closeFile();
  rec->lastfilename.clear();
  rec->typestr.clear();
  rec->curr_file_size = 0;
  util::MutexLock lk(pool_mu_);
  freeRecs_.push_back(rec);
}

loggerTypeFileRec* LoggerTypeFileWriter::checkGetFileRec(const std::string& type) {
  {
    util::ReaderMutexLock lk(map_mu_);
    auto it = typeMap.find(type);
    if (it != typeMap.end()) return it->second;
  }
  loggerTypeFileRec* rec = newRec();
  rec->owner = this;
  rec->typestr = type;
  rec->lineFmt.SetPattern(format);
  rec->nameFmt.SetPattern(filenamefmt);
  rec->groupKey = GroupKey(type);
  loggerTypeFileRec* existing = nullptr;
  {
    util::WriterMutexLock lk(map_mu_);
    auto [it, stored] = typeMap.try_emplace(type, rec);
    if (stored) return rec;
    existing = it->second;
  }
  // Another caller made the type's record first; a type's record stays until Close.
  giveBack(rec);
  return existing;
}

void LoggerTypeFileWriter::LogWrite(const LogRecordPtr& record) {
  if (!record || !IsFilter(logLvl, logLvlOp, *record)) return;
  std::string err;
  const int64_t size = RecordBytes(*record);
  // Counted before the check, so a Close meanwhile waits for this record.
  pending_->Add(size);
  if (closed_.load()) {
    pending_->Done(size);
    err = std::string(task::kErrPostStopped);
  } else {
    loggerTypeFileRec* rec = checkGetFileRec(record->Typestr);
    auto task = task::MultiGroupTask::MakeRec(
        [rec, pending = pending_, size](task::MultiGroupTaskRec& t) {
          struct Written {
            Pending& p;
            int64_t size;
            ~Written() { p.Done(size); }
          } written{*pending, size};
          rec->onTaskLogRec(t);
        },
        record);
    const util::Status st = taskWorker->PostTaskWait(rec->groupKey, task);
    if (!st.ok()) {
      pending_->Done(size);
      err = st.message();
    }
  }
  if (!err.empty()) {
    NoteOutputFailure(filenamefmt + fileext, err, 1,
                      util::Sprintf("FileLogWriter(%q): %s\n", filenamefmt, err));
  }
}

void LoggerTypeFileWriter::Close() {
  // Posts from here on are refused; those already made are written first.
  const bool again = closed_.exchange(true);
  pending_->WaitZero();
  if (again) return;
  std::vector<loggerTypeFileRec*> recs;
  {
    util::WriterMutexLock lk(map_mu_);
    for (auto& [type, rec] : typeMap) recs.push_back(rec);
    typeMap.clear();
  }
  for (loggerTypeFileRec* rec : recs) giveBack(rec);
}

}  // namespace logging
