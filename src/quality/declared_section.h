// The summary's section on what the stream declares against what it sends:
// each message's measured interval beside the one its 1013 announces and the
// one the caster's table gives in its format details ("1004(1),1005(10)"), and
// the messages declared but never seen, and seen but never declared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "observe/stream_summary.h"
#include "observe/summary_section.h"

namespace quality {

// What a caster's table says of the mountpoint; `error` when it could not say.
struct CasterDeclaration {
  std::string formatDetails;
  std::string error;
};

// "1004(1),1005(10),1033": message numbers with their intervals in s (none
// where the item gives none); items that are not numbers are left out.
std::map<uint16_t, std::optional<double>> ParseFormatDetails(std::string_view text);

class DeclaredSection : public observe::SummarySection {
 public:
  // `summary` measures the intervals and outlives the section.
  DeclaredSection(const observe::StreamSummary& summary, std::optional<CasterDeclaration> caster);

  void OnEvent(const gnss::AnalysisEvent& e) override;
  std::vector<std::string> Lines() const override;
  void Json(observe::JsonOut& out) const override;

 private:
  struct Row {
    uint16_t msg = 0;
    std::optional<double> announced, table, measured;
    bool in1013 = false, inTable = false;
    uint64_t count = 0;
  };
  std::vector<Row> rows() const;

  const observe::StreamSummary& summary_;
  std::optional<CasterDeclaration> caster_;
  std::map<uint16_t, std::optional<double>> table_;
  std::map<uint16_t, double> announced_;  // by 1013 of any station, the last word
  bool any1013_ = false;
};

}  // namespace quality
