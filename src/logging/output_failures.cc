#include "logging/output_failures.h"

#include <map>
#include <set>
#include <utility>

#include "util/mutex.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace logging {

namespace {

struct Failures {
  util::Mutex mu;
  std::set<std::pair<std::string, std::string>> said GUARDED_BY(mu);
  std::map<std::string, uint64_t> lost GUARDED_BY(mu);  // by output, in name order
  uint64_t total GUARDED_BY(mu) = 0;
};

Failures& State() {
  // Never destroyed: writers on other threads may still fail during exit.
  static Failures* const f = new Failures();
  return *f;
}

}  // namespace

void NoteOutputFailure(std::string_view output, std::string_view reason, uint64_t lostLines,
                       std::string_view message) {
  Failures& f = State();
  bool first = false;
  {
    util::MutexLock lk(f.mu);
    first = f.said.emplace(std::string(output), std::string(reason)).second;
    f.lost[std::string(output)] += lostLines;
    f.total += lostLines;
  }
  if (!first) return;
  if (!message.empty()) {
    util::WriteStderr(message);
  } else {
    util::WriteStderr(util::Sprintf("rtcmscope: cannot write to %s: %s; report lines are lost\n",
                                    output, reason));
  }
}

uint64_t LostReportLines() {
  Failures& f = State();
  util::MutexLock lk(f.mu);
  return f.total;
}

uint64_t ReportOutputLosses() {
  Failures& f = State();
  std::string text;
  uint64_t total = 0;
  {
    util::MutexLock lk(f.mu);
    for (const auto& [output, n] : f.lost) {
      if (n == 0) continue;
      text += util::Sprintf("rtcmscope: %d report lines could not be written to %s\n", n, output);
    }
    total = f.total;
  }
  if (!text.empty()) util::WriteStderr(text);
  return total;
}

void ResetOutputFailures() {
  Failures& f = State();
  util::MutexLock lk(f.mu);
  f.said.clear();
  f.lost.clear();
  f.total = 0;
}

}  // namespace logging
