// The tool's one exception type for faults: a read past the end of a message, a
// misused builder, an error that escapes a task. It records the stack where it
// was thrown; the frames are captured cheaply and turned into text only on demand.
#pragma once

#include <boost/stacktrace/stacktrace.hpp>
#include <exception>
#include <string>

namespace util {

class Fault : public std::exception {
 public:
  explicit Fault(std::string message);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  // The stack at the throw point, one frame per line.
  std::string StackText() const;

 private:
  std::string message_;
  boost::stacktrace::stacktrace stack_;
};

// Text form of captured return addresses, one frame a line, innermost first.
std::string StackFramesText(const void* const* frames, size_t n);

// Text form of the current call stack (skipping this function).
std::string CurrentStackText();

}  // namespace util
