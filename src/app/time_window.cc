#include "app/time_window.h"

#include "gnss/rtcm_time.h"

namespace app {

bool TimeWindow::operator()(uint16_t, uint32_t tow, int, std::string_view) const {
  if (filterstart_.IsZero() && filterend_.IsZero()) return true;
  const util::Time t = ana_.PlaceNear(tow);
  bool keep = true;
  if (!filterstart_.IsZero()) keep = t > filterstart_;
  if (!filterend_.IsZero()) keep = keep && t < filterend_;
  return keep;
}

}  // namespace app
