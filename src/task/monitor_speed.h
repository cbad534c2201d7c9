// A counter with a rate: CurrN counts events, LastSpeed is the events per
// second over the last completed measuring interval.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "util/mutex.h"

namespace task {

class MonitorSpeedNTimeRec {
 public:
  std::atomic<int64_t> CurrN{0};
  std::atomic<int64_t> LastSpeed{0};

  void Delta(int64_t n = 1) { CurrN.fetch_add(n, std::memory_order_relaxed); }

  // Closes the measuring interval when at least `interval` has passed since the
  // last one closed, setting LastSpeed; returns whether it did. The first call
  // only opens an interval.
  bool CheckSpeed(std::chrono::steady_clock::duration interval = std::chrono::seconds(1));

  // "<LastSpeed>(s) <CurrN>".
  std::string SpeedIO() const;

 private:
  util::Mutex mu_;
  std::chrono::steady_clock::time_point last_t_ GUARDED_BY(mu_) = {};
  int64_t last_n_ GUARDED_BY(mu_) = 0;
};

std::shared_ptr<MonitorSpeedNTimeRec> NewMonitorSpeedNTimeRec();

}  // namespace task
