#include "observe/rinex_target.h"

#include <filesystem>
#include <string_view>

#include "util/platform.h"

namespace observe {

RinexTarget RinexTarget::Fixed(int fd, std::string path) {
  RinexTarget t;
  t.fd_ = fd;
  t.path_ = std::move(path);
  return t;
}

RinexTarget RinexTarget::Directory(std::string dir, std::string station, char source,
                                   int64_t splitSeconds) {
  RinexTarget t;
  t.dir_ = std::move(dir);
  t.station_ = std::move(station);
  t.source_ = source;
  t.split_ = splitSeconds;
  return t;
}

util::Time RinexTarget::SpanStart(const util::Time& t) const {
  if (split_ <= 0) return t;
  int64_t s = t.sec - t.sec % split_;
  if (t.sec < 0 && t.sec % split_ != 0) s -= split_;
  return util::Time{s, 0};
}

bool RinexTarget::SameSpan(const util::Time& a, const util::Time& b) const {
  return split_ <= 0 || SpanStart(a) == SpanStart(b);
}

std::string RinexTarget::PathOf(const util::Time& start, int64_t seconds, int64_t intervalMs,
                                const char* type) const {
  if (!Named()) return path_;
  rinex::LongName n;
  n.station = station_;
  n.source = source_;
  // A split file is named by its span's start, as a receiver's hourly file.
  const util::Time from = SpanStart(start);
  n.start = util::Time{from.sec - from.sec % 60, 0};
  n.period = rinex::PeriodField(split_ > 0 ? split_ : seconds);
  if (std::string_view(type) == "MO") n.interval = rinex::IntervalField(intervalMs);
  n.type = type;
  return util::PathText(util::FsPath(dir_) / rinex::LongFileName(n));
}

util::StatusOr<RinexTarget::File> RinexTarget::Open(const util::Time& start, int64_t seconds,
                                                    int64_t intervalMs, const char* type) const {
  if (!Named()) return File{fd_, path_, false};
  const std::string path = PathOf(start, seconds, intervalMs, type);
  const util::StatusOr<int> fd = util::OpenTruncateFile(path);
  if (!fd.ok()) return util::Status::IOError(path + ": " + fd.status().message());
  return File{fd.value(), path, true};
}

void RinexTarget::Close(File& f) {
  if (f.owned && f.fd >= 0) util::CloseFd(f.fd);
  f.fd = -1;
}

}  // namespace observe
