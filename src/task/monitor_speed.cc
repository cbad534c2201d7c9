#include "task/monitor_speed.h"

#include "util/sprintf.h"

namespace task {

bool MonitorSpeedNTimeRec::CheckSpeed(std::chrono::steady_clock::duration interval) {
  const auto now = std::chrono::steady_clock::now();
  const int64_t n = CurrN.load(std::memory_order_relaxed);
  util::MutexLock lk(mu_);
  if (last_t_ == std::chrono::steady_clock::time_point{}) {
    last_t_ = now;
    last_n_ = n;
    return false;
  }
  const auto elapsed = now - last_t_;
  if (elapsed < interval || elapsed.count() <= 0) return false;
  const double secs = std::chrono::duration<double>(elapsed).count();
  LastSpeed.store(static_cast<int64_t>(static_cast<double>(n - last_n_) / secs),
                  std::memory_order_relaxed);
  last_t_ = now;
  last_n_ = n;
  return true;
}

std::string MonitorSpeedNTimeRec::SpeedIO() const {
  return util::Sprintf("%d(s) %d", LastSpeed.load(std::memory_order_relaxed),
                       CurrN.load(std::memory_order_relaxed));
}

std::shared_ptr<MonitorSpeedNTimeRec> NewMonitorSpeedNTimeRec() {
  return std::make_shared<MonitorSpeedNTimeRec>();
}

}  // namespace task
