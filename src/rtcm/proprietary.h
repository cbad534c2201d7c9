// Proprietary messages 4001–4095 (4076, the IGS's, is decoded as SSR): the
// message number and, where the public assignment table names one, the
// company the number is assigned to. The content is the company's own.
#pragma once

#include <cstdint>

namespace rtcm {

struct ProprietaryMessage {
  uint16_t msg = 0;
  const char* company = "";  // "" where the number has no known holder
};

bool IsProprietary(uint16_t msg);
// The holder of a proprietary message number; "" where none is known.
const char* ProprietaryCompany(uint16_t msg);

}  // namespace rtcm
