#include "util/fault.h"

#include <sstream>

namespace util {

Fault::Fault(std::string message) : message_(std::move(message)), stack_(1, 64) {}

std::string Fault::StackText() const { return boost::stacktrace::to_string(stack_); }

std::string CurrentStackText() {
  return boost::stacktrace::to_string(boost::stacktrace::stacktrace(1, 64));
}

}  // namespace util
