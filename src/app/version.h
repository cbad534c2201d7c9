// The tool's name, version and the commit it was built from.
#pragma once

#include <string>

namespace app {

// "rtcmscope 0.1.0 (commit 0123456789ab)"; "-dirty" after the commit when the
// working tree had changes, "unknown" when no commit could be read.
std::string VersionText();
// "rtcmscope 0.1.0": the program line of the files it writes.
std::string ProgramName();

}  // namespace app
