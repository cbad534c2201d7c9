// GPS time against UTC: the leap seconds between them at a given instant, from
// a table of the seconds inserted since GPS time began. A stream's 1013 says
// the same number; this table stands in where none came.
#pragma once

#include "util/time.h"

namespace gnss {

// GPS - UTC in whole seconds at GPS instant `gps` (a GPS time written on the
// calendar as the report writes it, without leap seconds). 0 before the first
// leap second of 1981; the last value holds for any later instant.
int GpsMinusUtc(const util::Time& gps);

// A GLONASS epoch placed as GPS time with GPS - UTC taken as 18 s, moved to the
// GPS time its Moscow time stands for by the leap seconds of its date.
util::Time GlonassEpochOnItsDate(const util::Time& placedWith18);

}  // namespace gnss
