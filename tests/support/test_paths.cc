#include "support/test_paths.h"

namespace testpaths {
const char* const kDataDir = RTCMSCOPE_TEST_DATA_DIR_VALUE;
const char* const kBinary = RTCMSCOPE_BINARY_VALUE;
}  // namespace testpaths
