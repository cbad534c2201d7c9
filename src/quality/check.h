// -check: thresholds held against the figures of the summary's sections
// ("completeness>=95,slips/h<=10"). The defaults hold unless an item names the
// same figure; a figure that no section measured is reported as not measured,
// never as failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "observe/summary_section.h"
#include "util/status.h"

namespace quality {

struct Threshold {
  enum class Op : uint8_t { kGe, kLe, kEq, kGt, kLt };
  std::string figure;
  Op op = Op::kGe;
  double value = 0;

  // "slips/h<=10".
  std::string Text() const;
  bool Holds(double measured) const;
};

// completeness>=95, latency95<=2, outages=0, slips/h<=10.
std::vector<Threshold> DefaultThresholds();

// Items "FIGURE OP NUMBER" (OP one of >= <= = > <) separated by commas, each
// replacing a default of the same figure or added after them; "default" (or
// nothing) keeps the defaults alone. An error names the item at fault.
util::StatusOr<std::vector<Threshold>> ParseChecks(std::string_view text);

struct Verdict {
  Threshold threshold;
  std::optional<double> measured;  // none: not measured
  bool Failed() const { return measured && !threshold.Holds(*measured); }
  // "check slips/h<=10: 12.5, failed" / ", passed" / "not measured".
  std::string Text() const;
};

// One verdict per threshold; where several figures carry the name, the
// worst of them.
std::vector<Verdict> Evaluate(const std::vector<Threshold>& thresholds,
                              const std::vector<observe::Figure>& figures);

}  // namespace quality
