#include "plugin/default_workers.h"

#include <gtest/gtest.h>

#include "util/task_starts.h"

namespace plugin {
namespace {

// The scheduler's workers are made in the background; the wait the end of a run
// does must cover all of them, not only the task that makes them.
TEST(DefaultWorkers, TheWaitForTaskStartsCoversTheWorkersStartUp) {
  const auto workers = DefaultWorkers();
  ASSERT_TRUE(util::WaitTaskStartsDone(std::chrono::seconds(10)));
  EXPECT_GE(workers->WorkerNum(), kDefaultWorkersMin);
}

}  // namespace
}  // namespace plugin
