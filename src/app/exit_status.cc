#include "app/exit_status.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/proj_conf.h"
#include "util/fault.h"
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
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto* d = new Done();  // left to the process's end: the thread may outlive the wait
  std::thread([d] {
    DeferProj();
    std::lock_guard<std::mutex> lk(d->mu);
    d->done = true;
    d->cv.notify_all();
  }).detach();
  {
    std::unique_lock<std::mutex> lk(d->mu);
    d->cv.wait_for(lk, kShutdownLimit, [d] { return d->done; });
  }
  std::abort();
}

}  // namespace

void InstallTerminateHandler() { std::set_terminate(OnTerminate); }

}  // namespace app
