#include "logging/default_logger.h"

#include <cerrno>

#include "util/platform.h"
#include "util/sprintf.h"

namespace logging {

std::string_view PathBase(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const size_t k = path.rfind('/');
  return k == std::string_view::npos ? path : path.substr(k + 1);
}

std::string getSrc(const std::source_location& caller) {
  const char* file = caller.file_name();
  if (file == nullptr || (*file == '\0' && caller.line() == 0)) return std::string();
  return util::Sprintf("[%s:%.4d]", PathBase(file), caller.line());
}

std::string DefaultLogger::FormatLine(LogCall call, std::string_view format,
                                      std::span<const util::Value> values,
                                      const std::source_location& caller,
                                      const util::CivilTime& now) {
  std::string line = util::Sprintf("%.4d/%02d/%02d %02d:%02d:%02d ", now.year, now.month, now.day,
                                   now.hour, now.minute, now.second);
  line += getSrc(caller);
  switch (LevelOf(call)) {
    case kLevelError:
      line += "[err]";
      break;
    case kLevelWarn:
      line += "[warn]";
      break;
    case kLevelDebug:
      line += "[debug]";
      break;
    default:
      line += "[info]";
      break;
  }
  if (HasFormat(call)) {
    util::AppendSprintf(line, format, values);
  } else {
    line += util::JoinValues(values);
  }
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

void DefaultLogger::Log(LogCall call, std::string_view, std::string_view format,
                        std::span<const util::Value> values, const std::source_location& caller) {
  const std::string line =
      FormatLine(call, format, values, caller, util::ZonedTime::NowLocal().Civil());
  // One write per line so that concurrent lines never interleave.
  util::WriteStderr(line);
}

}  // namespace logging
