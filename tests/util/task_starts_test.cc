#include "util/task_starts.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "util/panic.h"

namespace util {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Only a start counts: a hold keeps the wait from ending, a started task that is
// still running does not.
TEST(TaskStarts, TheWaitCoversStartsButNotRunningTasks) {
  auto hold = std::make_unique<TaskStartHold>();
  EXPECT_FALSE(WaitTaskStartsDone(milliseconds(20)));

  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::promise<void> ran;
  ASSERT_TRUE(StartTaskFunc([gate, &ran] {
    ran.set_value();
    gate.wait();
  }));
  EXPECT_FALSE(WaitTaskStartsDone(milliseconds(20)));  // the hold is still there
  hold.reset();
  EXPECT_TRUE(WaitTaskStartsDone(seconds(10)));
  ran.get_future().wait();
  release.set_value();
}

TEST(TaskStarts, ManyStartsAllSettle) {
  constexpr int kTasks = 64;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(StartTaskFunc([gate] { gate.wait(); }));
  EXPECT_TRUE(WaitTaskStartsDone(seconds(10)));
  release.set_value();
}

}  // namespace
}  // namespace util
