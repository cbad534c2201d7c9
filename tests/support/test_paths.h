// Where the tests find their data and the built tool. The paths are compiled
// into one file only, so that the other test files do not depend on where the
// tree is checked out (their objects stay the same across checkouts and caches).
// A build that defines the macros itself (the fuzz targets) keeps its own.
#pragma once

#ifndef RTCMSCOPE_TEST_DATA_DIR
namespace testpaths {
extern const char* const kDataDir;  // tests/data of the source tree
extern const char* const kBinary;   // the built rtcmscope
}  // namespace testpaths
#define RTCMSCOPE_TEST_DATA_DIR (::testpaths::kDataDir)
#define RTCMSCOPE_BINARY (::testpaths::kBinary)
#endif
