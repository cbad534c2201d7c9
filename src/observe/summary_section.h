// A part of the inventory that an observer beyond the summary's own gathers
// (signal quality, elevations, the link): it sees every analysis event, gives
// its lines after the summary's, its fields to JSON's closing summary object
// and its figures to the checks of -check.
#pragma once

#include <string>
#include <vector>

#include "gnss/analysis_event.h"

namespace observe {

class JsonOut;

// One named number a check can hold against a threshold ("completeness",
// "latency95", "slips/h"); a figure that could not be measured is left out.
struct Figure {
  std::string name;
  double value = 0;
};

class SummarySection {
 public:
  virtual ~SummarySection() = default;
  virtual void OnEvent(const gnss::AnalysisEvent& e) = 0;
  // The section's lines of plain text without line ends; none when it has
  // nothing to say.
  virtual std::vector<std::string> Lines() const = 0;
  // The section as `,"key":value` pairs inside the open summary object.
  virtual void Json(JsonOut& out) const = 0;
  virtual void Figures(std::vector<Figure>& out) const { (void)out; }
};

}  // namespace observe
