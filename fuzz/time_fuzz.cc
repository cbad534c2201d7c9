// TryStrToTime on arbitrary text. Beyond "no fault": a matched time within
// years 1..9999 printed as "YYYY-MM-DD hh:mm:ss" reads back as the same second.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "util/time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::InstallNullLogger();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const util::Time def = util::Time::FromUnix(1234567890);
  bool matched = false;
  const util::Time t = util::TryStrToTime(text, def, &matched);
  if (!matched) {
    if (t != def) std::abort();
    return 0;
  }
  const util::CivilTime c = t.Civil();
  if (c.year < 1 || c.year > 9999 || t.IsZero()) return 0;
  const std::string back = util::DateTimeString2(t);
  bool again = false;
  const util::Time u = util::TryStrToTime(back, def, &again);
  if (!again || u.sec != t.sec) std::abort();
  return 0;
}
