// log.xml: which writers the application logger gets. Each `filter` element of
// the root becomes a console writer or a per-type file writer with a level
// filter; problems in a filter are reported on standard error and that filter
// (or just the stray property) is skipped, the rest still takes effect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/console_writer.h"
#include "logging/logger.h"
#include "logging/safe_logger.h"
#include "logging/type_file_writer.h"

namespace logging {

// One `property` of a filter: its `name` attribute and its text, trimmed of
// blanks, carriage returns and line feeds at both ends.
struct XmlProperty {
  std::string Name;
  std::string Value;
};

// The pattern of a `console` or `file` filter that sets none.
constexpr const char* kXmlDefaultPattern = "[%d %t] [%L] %M (%s)\r\n";

// Reads `path` and adds its writers to `logger`, in document order. The error
// text when the file cannot be opened, read or parsed (nothing is added then),
// else "".
std::string SafeLoggerLoadXmlConfiguration(SafeLogger& logger, const std::string& path);

// The same, handing each writer to `add` (after its filter is set).
using AddWriterFunc = std::function<void(std::shared_ptr<ILogWriter>)>;
std::string LoadXmlConfiguration(const std::string& path, const AddWriterFunc& add);

// A console writer from a filter's properties, or nullptr when `create` is
// false. `filename` is the configuration's path and `filterNo` the filter's
// place in it (from 1; 0 unknown), for messages. A format that would print
// nothing where something was meant (LinePatternFaults) is warned about.
std::shared_ptr<LoggerConsoleWriter> xmlToConsoleLogWriter(const std::string& filename,
                                                           const std::vector<XmlProperty>& props,
                                                           bool create, int filterNo = 0);

// A started file writer from a filter's properties, or nullptr when the
// filter has no "filename" or `create` is false. Warned about, like the format:
// a "maxsize" or "cachesize" that is not a size (taken as 0) and a "cachesize"
// above kMaxFileCacheSize (taken as that).
std::shared_ptr<LoggerTypeFileWriter> xmlToFileLogWriter(const std::string& filename,
                                                         const std::vector<XmlProperty>& props,
                                                         bool create, int filterNo = 0);

// A decimal integer with an optional sign and an optional last letter K, M or G
// (either case) multiplying it by `unit`, `unit`^2 or `unit`^3. A text that is
// not such a number, or whose value does not fit, gives 0. With unit 1024:
// "10M" 10485760, "1k" 1024, "1.5M" 0, "K" 0, "-1K" -1024.
int64_t strToNumSuffix(std::string_view text, int64_t unit);

}  // namespace logging
