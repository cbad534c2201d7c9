#include "gnss/msm_fields.h"

namespace gnss {

namespace {
constexpr double kP2_10 = 1.0 / 1024.0;
constexpr double kP2_24 = 1.0 / 16777216.0;
constexpr double kP2_29 = 1.0 / 536870912.0;
constexpr double kP2_31 = 1.0 / 2147483648.0;
}  // namespace

double PsRng0To1_DF400(int16_t v) { return v == kFinePsRngInvalid ? 0 : v * kP2_24; }

double PhRng0To1_DF401(int32_t v) { return v == kFinePhRngInvalid ? 0 : v * kP2_29; }

double PsRngExt0To1_DF405(int32_t v) { return v == kFinePsRngExtInvalid ? 0 : v * kP2_29; }

double PhRngExt0To1_DF406(int32_t v) { return v == kFinePhRngExtInvalid ? 0 : v * kP2_31; }

double RoughRangeM(uint8_t roughInt, uint16_t roughMod) {
  // The modulo part counts even when the whole milliseconds are invalid.
  const double whole = roughInt == kRoughRIntInvalid ? 0 : roughInt * kRangeMs;
  return whole + roughMod * kP2_10 * kRangeMs;
}

}  // namespace gnss
