#include "gnss/bits.h"

#include "util/fault.h"
#include "util/sprintf.h"

namespace gnss {

void ThrowBitRangeFault(size_t pos, size_t len, size_t size) {
  // The first bit outside the buffer is where a bit-by-bit read would stop.
  const size_t first_out = size * 8 > pos ? size * 8 : pos;
  throw util::Fault(
      util::Sprintf("bit field [%d,+%d) past end: index out of range [%d] with length %d", pos, len,
                    first_out / 8, size));
}

}  // namespace gnss
