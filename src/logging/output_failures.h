// Failed writes of the report's outputs (the console, log files). Each failure
// is said on standard error once per output and reason as it happens, the lost
// report lines are counted per output, and the run ends with a line per output
// that lost any, so a report is never cut short without a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace logging {

// A write to `output` failed for `reason`, losing `lostLines` report lines (0
// when it lost none). The first time for this output and reason, `message` goes
// to standard error (when empty: "rtcmscope: cannot write to <output>: <reason>;
// report lines are lost"). Thread-safe.
void NoteOutputFailure(std::string_view output, std::string_view reason, uint64_t lostLines,
                       std::string_view message = {});

// Report lines lost so far, over every output.
uint64_t LostReportLines();

// Writes one standard-error line per output that lost report lines. The number
// of lines lost in all.
uint64_t ReportOutputLosses();

// Forgets every failure (tests run several runs in one process).
void ResetOutputFailures();

}  // namespace logging
