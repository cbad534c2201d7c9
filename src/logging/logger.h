// What every logging piece shares: levels, the filter operator, the record, the
// writer and logger interfaces, and the process-wide logger `AppLogger`.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/time.h"
#include "util/value.h"

namespace logging {

using LogLevel = int64_t;
constexpr LogLevel kLevelFinest = 0;
constexpr LogLevel kLevelFine = 1;
constexpr LogLevel kLevelDebug = 2;
constexpr LogLevel kLevelTrace = 3;
constexpr LogLevel kLevelInfo = 4;
constexpr LogLevel kLevelWarn = 5;
constexpr LogLevel kLevelError = 6;
constexpr LogLevel kLevel7 = 7;

// Name printed for a record's level ("LV0" ... "LogLV7"); "" outside 0..7.
std::string_view LevelName(LogLevel level);

// Operator a writer applies between its own level and a record's level.
using LogOp = uint8_t;
constexpr LogOp kOpAll = 0;
constexpr LogOp kOpEq = 1;
constexpr LogOp kOpGe = 2;
constexpr LogOp kOpLe = 3;

// The end of a message that costs more to make than to copy: the caller keeps
// the values it needs, and the logger makes the text later, where it has time.
class DeferredText {
 public:
  // Appends the text. May run on another thread than the one that made this.
  virtual void AppendTo(std::string& out) const = 0;
  // About how many characters AppendTo adds, so that room is made once.
  virtual size_t SizeHint() const { return 0; }
  // Ends the object once its text is made or no longer wanted, in place of
  // delete: a maker that pools its objects takes this one back here.
  virtual void Done() { delete this; }

 protected:
  virtual ~DeferredText() = default;
};
struct DeferredTextDone {
  void operator()(DeferredText* t) const { t->Done(); }
};
using DeferredTextPtr = std::unique_ptr<DeferredText, DeferredTextDone>;

struct LogRecord {
  LogLevel Level = 0;
  util::ZonedTime Created;
  std::string Source;
  std::string Typestr;
  std::string Msg;
  std::vector<uint8_t> Buf;
  // The stream the line is about when a run watches several; "" otherwise.
  std::string Stream;
  // Set while queued: the rest of Msg, appended by the logger's worker before
  // any writer sees the record.
  DeferredTextPtr Tail;
};
// Records are immutable once queued and shared by the writers and their tasks.
using LogRecordPtr = std::shared_ptr<const LogRecord>;

// True iff `record` passes a writer with level `writerLevel` and operator `op`.
bool IsFilter(LogLevel writerLevel, LogOp op, const LogRecord& record);

class ILogWriter {
 public:
  virtual ~ILogWriter() = default;
  // Flushes and releases the output; called once, when the logger ends.
  virtual void Close() = 0;
  // Filters, formats and writes one record.
  virtual void LogWrite(const LogRecordPtr& record) = 0;
  // Pushes out whatever the writer buffers; called by the logger's worker when
  // its queue runs empty and when a caller waits for everything to be written.
  virtual void Flush() {}
  // Short description for diagnostics.
  virtual std::string Describe() const { return "ILogWriter"; }
};

// A format text together with the place in the code that passed it.
struct FormatLoc {
  std::string_view format;
  std::source_location loc;
  FormatLoc(const char* f, std::source_location l = std::source_location::current())
      : format(f), loc(l) {}
  FormatLoc(std::string_view f, std::source_location l = std::source_location::current())
      : format(f), loc(l) {}
  FormatLoc(const std::string& f, std::source_location l = std::source_location::current())
      : format(f), loc(l) {}
};

// The first value of a values-only call, carrying the caller's place.
struct FirstValue {
  util::Value value;
  std::source_location loc;
  template <class T>
  FirstValue(const T& v, std::source_location l = std::source_location::current())
      : value(v), loc(l) {}
};

// The thirteen operations of the logging interface.
enum class LogCall : uint8_t {
  Debug,
  DebugTypef,
  Debugf,
  Err,
  ErrTypef,
  Errf,
  Info,
  InfoTypef,
  Infof,
  Warn,
  WarnTypef,
  Warnf
};

// Level at which an operation logs, and whether it takes a format.
LogLevel LevelOf(LogCall call);
bool HasFormat(LogCall call);

class ILogger {
 public:
  virtual ~ILogger() = default;

  virtual void Close() = 0;
  // Waits until every record logged before the call has been written, at most
  // `max`. True iff nothing is left waiting.
  virtual bool WaitWritten(std::chrono::milliseconds max) = 0;
  // The one entry point behind the logging operations. `format` is empty for the
  // values-only operations.
  virtual void Log(LogCall call, std::string_view type, std::string_view format,
                   std::span<const util::Value> values, const std::source_location& caller) = 0;
  // Logs `text`, followed by what `tail` appends (when given), as a format
  // without values would be. A logger may take the text instead of copying it
  // (`text` is left empty) and may have the tail appended later on a thread of
  // its own.
  virtual void LogText(LogCall call, std::string_view type, std::string& text, DeferredTextPtr tail,
                       const std::source_location& caller) {
    if (tail) tail->AppendTo(text);
    Log(call, type, text, {}, caller);
    text.clear();
  }

  template <class... A>
  void Debug(FirstValue first, const A&... rest) {
    Values(LogCall::Debug, first, rest...);
  }
  template <class... A>
  void DebugTypef(std::string_view type, FormatLoc f, const A&... a) {
    Formatted(LogCall::DebugTypef, type, f, a...);
  }
  template <class... A>
  void Debugf(FormatLoc f, const A&... a) {
    Formatted(LogCall::Debugf, "", f, a...);
  }
  template <class... A>
  void Err(FirstValue first, const A&... rest) {
    Values(LogCall::Err, first, rest...);
  }
  template <class... A>
  void ErrTypef(std::string_view type, FormatLoc f, const A&... a) {
    Formatted(LogCall::ErrTypef, type, f, a...);
  }
  template <class... A>
  void Errf(FormatLoc f, const A&... a) {
    Formatted(LogCall::Errf, "", f, a...);
  }
  template <class... A>
  void Info(FirstValue first, const A&... rest) {
    Values(LogCall::Info, first, rest...);
  }
  template <class... A>
  void InfoTypef(std::string_view type, FormatLoc f, const A&... a) {
    Formatted(LogCall::InfoTypef, type, f, a...);
  }
  template <class... A>
  void Infof(FormatLoc f, const A&... a) {
    Formatted(LogCall::Infof, "", f, a...);
  }
  // Infof of a finished line and its tail (see LogText): for the report's lines,
  // whose tails the logger may make on its own thread.
  void InfoText(std::string& text, DeferredTextPtr tail = nullptr,
                std::source_location l = std::source_location::current()) {
    LogText(LogCall::Infof, "", text, std::move(tail), l);
  }
  template <class... A>
  void Warn(FirstValue first, const A&... rest) {
    Values(LogCall::Warn, first, rest...);
  }
  template <class... A>
  void WarnTypef(std::string_view type, FormatLoc f, const A&... a) {
    Formatted(LogCall::WarnTypef, type, f, a...);
  }
  template <class... A>
  void Warnf(FormatLoc f, const A&... a) {
    Formatted(LogCall::Warnf, "", f, a...);
  }

 private:
  template <class... A>
  void Formatted(LogCall call, std::string_view type, const FormatLoc& f, const A&... a) {
    if constexpr (sizeof...(A) == 0) {
      Log(call, type, f.format, {}, f.loc);
    } else {
      const util::Value vals[] = {util::Value(a)...};
      Log(call, type, f.format, vals, f.loc);
    }
  }
  template <class... A>
  void Values(LogCall call, const FirstValue& first, const A&... rest) {
    const util::Value vals[] = {first.value, util::Value(rest)...};
    Log(call, "", "", vals, first.loc);
  }
};

// The logger every subsystem calls; read afresh at every call.
ILogger& AppLogger();
// When `record` names a stream: "[LABEL] " put before each line of its text,
// which the writer formatted into `out` from offset `from` on.
void TagStreamLines(std::string& out, size_t from, const LogRecord& record);

// Installs `logger` (not owned; must outlive every later call). The previous
// logger is not closed. nullptr puts the default logger back.
void SetLogger(ILogger* logger);

}  // namespace logging
