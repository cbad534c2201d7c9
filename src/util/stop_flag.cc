#include "util/stop_flag.h"

#include <atomic>

namespace util {

namespace {
// Lock-free atomics only: a signal handler raises it.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void RequestStop(int signal_number) {
  int expected = 0;
  g_stop_signal.compare_exchange_strong(expected, signal_number == 0 ? -1 : signal_number);
}

bool StopRequested() { return g_stop_signal.load(std::memory_order_relaxed) != 0; }

int StopSignal() {
  const int s = g_stop_signal.load(std::memory_order_relaxed);
  return s < 0 ? 0 : s;
}

void ClearStopRequest() { g_stop_signal.store(0); }

}  // namespace util
