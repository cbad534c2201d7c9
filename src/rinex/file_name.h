// The long file names of RINEX 3 and 4:
// SSSSMRCCC_S_YYYYDDDHHMM_PPU[_FFU]_TT.rnx, e.g.
// HIRO00JPN_R_20223470109_01H_01S_MO.rnx: station (marker, monument, receiver,
// country), data source, start, period, interval (observations only) and
// type (MO mixed observations, MN mixed navigation).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/time.h"

namespace rinex {

// The nine characters of the station part from a name a user gave or the
// input's name (a mountpoint, a file name without its extension): a name that
// begins with them (four letters or digits, two digits, three letters:
// "USCL00CHL0" gives "USCL00CHL") as it is; else its first four letters and
// digits, upper case and padded with X, then monument and receiver 00 and the
// unknown country XXX ("hiro" gives "HIRO00XXX", "" gives "XXXX00XXX").
std::string StationName(std::string_view name);

// A period of `seconds` rounded up to whole minutes (under an hour), hours
// (under a day) or days: "15M", "01H", "01D"; "00U" for none or over 99 days.
std::string PeriodField(int64_t seconds);

// An interval of `ms` in the largest unit that holds it whole: "01S", "30S",
// "01M" (60 s), "05M", "01H", "02Z" (2 Hz), "01C" (100 Hz); "00U" where none
// of these fits.
std::string IntervalField(int64_t ms);

struct LongName {
  std::string station;  // 9 characters
  char source = 'R';    // R from a receiver, S from a stream
  util::Time start;     // GPS time
  std::string period;
  std::string interval;  // empty for a navigation file
  std::string type;      // "MO", "MN"
};

std::string LongFileName(const LongName& n);

}  // namespace rinex
