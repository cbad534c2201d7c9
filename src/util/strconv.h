// Number parsing helpers.
#pragma once

#include <string_view>

namespace util {

// The decimal number in `text` (optional sign, digits only, within the signed
// 32-bit range), or `def`.
int StrToIntDef(std::string_view text, int def);

}  // namespace util
