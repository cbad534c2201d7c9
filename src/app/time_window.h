// The print hook that keeps a report line only when the time of its message lies
// strictly between the two bounds (a zero bound means none).
#pragma once

#include <cstdint>
#include <string_view>

#include "gnss/analyzer.h"
#include "util/time.h"

namespace app {

class TimeWindow {
 public:
  TimeWindow(const gnss::GnssRtcmAnalyzer& ana, util::Time filterstart, util::Time filterend)
      : ana_(ana), filterstart_(filterstart), filterend_(filterend) {}

  bool operator()(uint16_t msgid, uint32_t tow, int level, std::string_view line) const;

 private:
  const gnss::GnssRtcmAnalyzer& ana_;
  util::Time filterstart_;
  util::Time filterend_;
};

}  // namespace app
