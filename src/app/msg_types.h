// Sets of message numbers given on the command line: "1005,1006,1071-1127",
// plus the words msm1..msm7, msm, legacy, eph, ssr and station.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/status.h"

namespace app {

struct MsgTypeSet {
  std::bitset<4096> ids;

  bool Has(uint16_t msgid) const { return msgid < ids.size() && ids.test(msgid); }
};

// Comma-separated elements, each a message number (0..4095), a range "a-b" with
// a <= b, or a word: msm1..msm7 (that MSM number of every system), msm (MSM1..MSM7
// of every system), legacy (1001–1004, 1009–1012), eph (1019, 1020, 1041, 1042,
// 1044–1046), ssr (1057–1068, 1240–1263, 4076), station (1005, 1006, 1007, 1008,
// 1033). Blanks around an
// element are allowed; an empty element is an error. A failure's text names
// the bad element.
util::StatusOr<MsgTypeSet> ParseMsgTypeList(std::string_view text);

// The words of a list, for completion and help.
std::span<const std::string_view> MsgTypeWords();

// Which messages get report lines: those of `include` (every one when it is
// empty) that are not in `exclude`.
class MsgSelection {
 public:
  MsgSelection() = default;
  MsgSelection(const MsgTypeSet* include, const MsgTypeSet* exclude);
  bool operator()(uint16_t msgid) const { return selected_.Has(msgid); }
  bool All() const { return selected_.ids.all(); }

 private:
  MsgTypeSet selected_ = Everything();
  static MsgTypeSet Everything() {
    MsgTypeSet s;
    s.ids.set();
    return s;
  }
};

}  // namespace app
