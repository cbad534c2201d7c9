#include "app/msg_types.h"

#include <charconv>

namespace app {

namespace {

// The MSM numbers of the seven systems (GPS, GLONASS, Galileo, SBAS, QZSS,
// BeiDou, NavIC: 1071..1137 in steps of ten), MSM types `lo`..`hi`.
void AddMsm(MsgTypeSet& s, int lo, int hi) {
  for (int base = 1070; base <= 1130; base += 10) {
    for (int k = lo; k <= hi; ++k) s.ids.set(static_cast<size_t>(base + k));
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool Number(std::string_view s, int& out) {
  if (s.empty() || s.size() > 4) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0 && out <= 4095;
}

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return l;
}

}  // namespace

std::span<const std::string_view> MsgTypeWords() {
  static constexpr std::string_view kWords[] = {"msm1",   "msm2", "msm3", "msm4",
                                                "msm5",   "msm6", "msm7", "msm",
                                                "legacy", "eph",  "ssr",  "station"};
  return kWords;
}

util::StatusOr<MsgTypeSet> ParseMsgTypeList(std::string_view text) {
  MsgTypeSet set;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view raw = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::string_view el = Trim(raw);
    const std::string word = Lower(el);
    int a = 0, b = 0;
    const size_t dash = el.find('-');
    if (el.empty()) {
      return util::Status::InvalidInput("empty element");
    } else if (word.size() == 4 && word.starts_with("msm") && word[3] >= '1' && word[3] <= '7') {
      AddMsm(set, word[3] - '0', word[3] - '0');
    } else if (word == "msm") {
      AddMsm(set, 1, 7);
    } else if (word == "station") {
      for (int id : {1005, 1006, 1007, 1008, 1033}) set.ids.set(static_cast<size_t>(id));
    } else if (word == "legacy") {
      for (int id : {1001, 1002, 1003, 1004, 1009, 1010, 1011, 1012})
        set.ids.set(static_cast<size_t>(id));
    } else if (word == "eph") {
      for (int id : {1019, 1020, 1041, 1042, 1044, 1045, 1046})
        set.ids.set(static_cast<size_t>(id));
    } else if (word == "ssr") {
      // State space corrections: GPS/GLONASS 1057–1068, Galileo to BeiDou
      // 1240–1263, and the IGS messages, all under 4076.
      for (int id = 1057; id <= 1068; ++id) set.ids.set(static_cast<size_t>(id));
      for (int id = 1240; id <= 1263; ++id) set.ids.set(static_cast<size_t>(id));
      set.ids.set(4076);
    } else if (dash != std::string_view::npos) {
      if (!Number(Trim(el.substr(0, dash)), a) || !Number(Trim(el.substr(dash + 1)), b) || a > b) {
        return util::Status::InvalidInput("bad range \"" + std::string(el) +
                                          "\" (want a-b with 0 <= a <= b <= 4095)");
      } else {
        for (int id = a; id <= b; ++id) set.ids.set(static_cast<size_t>(id));
      }
    } else if (Number(el, a)) {
      set.ids.set(static_cast<size_t>(a));
    } else {
      return util::Status::InvalidInput(
          "bad element \"" + std::string(el) +
          "\" (want a message number 0..4095, a range a-b, msm1..msm7, msm, legacy, eph, ssr or "
          "station)");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return set;
}

MsgSelection::MsgSelection(const MsgTypeSet* include, const MsgTypeSet* exclude) {
  if (include != nullptr) selected_ = *include;
  if (exclude != nullptr) selected_.ids &= ~exclude->ids;
}

}  // namespace app
