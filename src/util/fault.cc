#include "util/fault.h"

#include <boost/stacktrace/frame.hpp>
#include <sstream>

#include "util/platform.h"

namespace util {

Fault::Fault(std::string message) : message_(std::move(message)), stack_(1, 64) {}

namespace {

// One frame a line, numbered from the innermost: " 0# function at file:line".
std::string StackToText(const boost::stacktrace::stacktrace& st) {
  std::string out;
  for (size_t i = 0; i < st.size(); ++i) {
    if (i < 10) out.push_back(' ');
    out += std::to_string(i);
    out += "# ";
    out += StackFrameText(st[i].address());
    out.push_back('\n');
  }
  return out;
}

}  // namespace

std::string StackFramesText(const void* const* frames, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i < 10) out.push_back(' ');
    out += std::to_string(i);
    out += "# ";
    out += StackFrameText(frames[i]);
    out.push_back('\n');
  }
  return out;
}

std::string Fault::StackText() const { return StackToText(stack_); }

std::string CurrentStackText() { return StackToText(boost::stacktrace::stacktrace(1, 64)); }

}  // namespace util
