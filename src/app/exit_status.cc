#include "app/exit_status.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/proj_conf.h"
#include "util/fault.h"
#include "util/mutex.h"
#include "util/platform.h"

namespace app {

int FinalExitStatus(int runStatus, uint64_t lostLines) {
  if (runStatus != kExitOk) return runStatus;
  return lostLines > 0 ? kExitOutputLost : kExitOk;
}

std::string FaultText(std::exception_ptr fault) {
  if (!fault) return "unknown fault";
  try {
    std::rethrow_exception(fault);
  } catch (const util::Fault& f) {
    return f.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

namespace {

constexpr std::chrono::seconds kShutdownLimit{5};

[[noreturn]] void OnTerminate() {
  static std::atomic<bool> entered{false};
  if (entered.exchange(true)) std::abort();
  util::WriteStderr("rtcmscope: fatal fault: " + FaultText(std::current_exception()) +
                    "; writing what was queued, then ending\n");
  // On a thread of its own and bounded: the fault may have hit a thread the
  // shutdown waits for.
  struct Done {
    util::Mutex mu;
    util::CondVar cv;
    bool done GUARDED_BY(mu) = false;
  };
  auto* d = new Done();  // left to the process's end: the thread may outlive the wait
  std::thread([d] {
    DeferProj();
    util::MutexLock lk(d->mu);
    d->done = true;
    d->cv.SignalAll();
  }).detach();
  {
    const auto deadline = std::chrono::steady_clock::now() + kShutdownLimit;
    util::MutexLock lk(d->mu);
    while (!d->done) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= left.zero()) break;
      d->cv.WaitFor(d->mu, left);
    }
  }
  std::abort();
}

}  // namespace

void InstallTerminateHandler() { std::set_terminate(OnTerminate); }

}  // namespace app
