// The stream a thread works for in a run of several inputs: each stream's
// lines, in the report and on standard error, start with "[LABEL] ".
#pragma once

#include <string>

namespace util {

// Set on the thread that reads a stream; "" (the default) for a run of one input.
void SetThreadStream(std::string label);
const std::string& ThreadStream();
// "[LABEL] " of the calling thread's stream, "" without one.
std::string ThreadStreamTag();

}  // namespace util
