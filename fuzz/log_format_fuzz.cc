// FormatLogRecord with arbitrary patterns and records. Beyond "no fault": a
// LogFormatter, which caches the date texts of the last second, gives for a
// run of records the same text as a fresh format of each.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "logging/log_format.h"

namespace {

logging::LogRecord RecordFrom(FuzzedDataProvider& fdp) {
  logging::LogRecord r;
  r.Level = fdp.ConsumeIntegralInRange<int64_t>(-2, 9);
  // Years 1..9999 and zone offsets up to 18 h, as the clock can give them.
  r.Created.t.sec = fdp.ConsumeIntegralInRange<int64_t>(-62135596800, 253402300799);
  r.Created.t.nsec = fdp.ConsumeIntegralInRange<int32_t>(0, 999999999);
  r.Created.utc_offset = fdp.ConsumeIntegralInRange<int32_t>(-18 * 3600, 18 * 3600);
  const std::string abbrev = fdp.ConsumeRandomLengthString(15);
  std::copy(abbrev.begin(), abbrev.end(), r.Created.abbrev.begin());
  r.Source = fdp.ConsumeRandomLengthString(64);
  r.Typestr = fdp.ConsumeRandomLengthString(16);
  r.Msg = fdp.ConsumeRandomLengthString(256);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InstallNullLogger();
  FuzzedDataProvider fdp(data, size);
  const std::string pattern = fdp.ConsumeRandomLengthString(128);
  logging::LogFormatter formatter(pattern);
  for (int i = 0; i < 4 && fdp.remaining_bytes() > 0; ++i) {
    logging::LogRecord r = RecordFrom(fdp);
    const std::string fresh = logging::FormatLogRecord(pattern, &r);
    std::string cached;
    formatter.Append(cached, r);
    if (!pattern.empty() && fresh != cached) std::abort();
    // The same second again, and the next one: the cache must follow.
    r.Created.t.nsec = (r.Created.t.nsec + 1) % 1000000000;
    cached.clear();
    formatter.Append(cached, r);
    if (!pattern.empty() && logging::FormatLogRecord(pattern, &r) != cached) std::abort();
    r.Created.t.sec += 1;
    cached.clear();
    formatter.Append(cached, r);
    if (!pattern.empty() && logging::FormatLogRecord(pattern, &r) != cached) std::abort();
  }
  return 0;
}
