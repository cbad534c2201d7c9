#include "task/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/sync.h"

namespace task {
namespace {

using testsupport::Gate;
using testsupport::WaitFor;

std::shared_ptr<TaskPool> MakePool(int64_t maxCache, int32_t min, int32_t max) {
  auto p = NewTaskPool(maxCache);
  p->WorkMin = min;
  p->WorkMax = max;
  return p;
}

TEST(TaskPoolTest, RunMinWorkersStartsOneMoreThanTheMinimumAndReleaseTrims) {
  auto p = MakePool(100, 10, 128);
  p->RunMinWorkers();
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 11; }));
  p->CheckReleaseWorker();  // empty queue: one leave order
  EXPECT_EQ(p->TaskPush.load(), 1);
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 10 && p->GetTaskNum() == 0; }));
  p->CheckReleaseWorker();  // at the minimum: nothing sent
  EXPECT_EQ(p->TaskPush.load(), 1);
  p->Close();
  EXPECT_EQ(p->WorkN.load(), 0);
}

TEST(TaskPoolTest, WorkersBeyondTheMaximumAreTurnedAway) {
  auto p = MakePool(100, 2, 2);
  Gate gate;
  std::atomic<int> running{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(p->PostTask([&](TaskWorker& w, const TaskArgs&) {
      EXPECT_NE(w.WorkerID.load(), 0u);
      running.fetch_add(1);
      gate.Enter();
    }));
  }
  p->RunMinWorkers();  // three start, two are admitted
  ASSERT_TRUE(WaitFor([&] { return running.load() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(running.load(), 2);
  EXPECT_EQ(p->WorkN.load(), 2);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return running.load() == 3 && p->GetTaskNum() == 0; }));
  p->Close();
}

TEST(TaskPoolTest, FullQueueRefusesAndQueuesNothing) {
  auto p = MakePool(4, 0, 0);  // no workers: the items stay
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(p->PostTask([](TaskWorker&, const TaskArgs&) {}, i));
  EXPECT_FALSE(p->PostTask([](TaskWorker&, const TaskArgs&) {}, 4));
  EXPECT_EQ(p->GetTaskNum(), 4);
  EXPECT_EQ(p->TaskPush.load(), 4);
  p->Close();
}

TEST(TaskPoolTest, GrowsOneWorkerPerPostOnlyAboveTwentyWaiting) {
  auto p = MakePool(100, 0, 3);
  Gate gate;
  std::atomic<int> ran{0};
  const RunableProc blocked = [&](TaskWorker&, const TaskArgs&) {
    gate.Enter();
    ran.fetch_add(1);
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(p->PostTask(blocked));
  EXPECT_EQ(p->WorkN.load(), 0);      // exactly 20 waiting: no growth
  ASSERT_TRUE(p->PostTask(blocked));  // 21 waiting
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 1 && p->GetTaskNum() == 20; }));
  ASSERT_TRUE(p->PostTask(blocked));  // 21 again
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 2 && p->GetTaskNum() == 20; }));
  ASSERT_TRUE(p->PostTask(blocked));
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 3 && p->GetTaskNum() == 20; }));
  ASSERT_TRUE(p->PostTask(blocked));  // at the maximum
  ASSERT_TRUE(p->PostTask(blocked));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(p->WorkN.load(), 3);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 25; }));
  EXPECT_EQ(p->TaskPop.load(), 25);
  p->Close();
}

TEST(TaskPoolTest, CloseDropsWaitingItemsAndWaitsForEveryWorker) {
  auto p = MakePool(100, 2, 3);
  Gate gate;
  std::atomic<int> started{0};
  std::atomic<int> late_runs{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(p->PostTask([&](TaskWorker&, const TaskArgs&) {
      started.fetch_add(1);
      gate.Enter();
    }));
  }
  p->RunMinWorkers();
  ASSERT_TRUE(WaitFor([&] { return started.load() == 3; }));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(p->PostTask([&](TaskWorker&, const TaskArgs&) { late_runs.fetch_add(1); }));
  }
  ASSERT_EQ(p->TaskPush.load(), 8);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    p->Close();
    closed = true;
  });
  ASSERT_TRUE(WaitFor([&] { return p->TaskPush.load() == 11; }));  // three leave orders
  EXPECT_FALSE(closed.load());
  gate.Open();
  closer.join();
  EXPECT_EQ(p->WorkN.load(), 0);
  EXPECT_EQ(late_runs.load(), 0);
  EXPECT_EQ(p->TaskPop.load(), 11);
  EXPECT_FALSE(p->PostTask([](TaskWorker&, const TaskArgs&) {}));
}

TEST(TaskPoolTest, LeaveOrdersNeverTakeThePoolBelowItsMinimum) {
  auto p = MakePool(100, 2, 10);
  p->RunMinWorkers();
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 3; }));
  // Orders for more workers than are surplus, as repeated releases can send.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(p->PostTask(RunableProc()));
  ASSERT_TRUE(WaitFor([&] { return p->GetTaskNum() == 0; }));
  EXPECT_EQ(p->WorkN.load(), 2);
  std::atomic<int> ran{0};
  ASSERT_TRUE(p->PostTask(
      [&](TaskWorker&, const TaskArgs& a) { ran.fetch_add(std::any_cast<int>(a.at(0))); }, 7));
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 7; }));
  p->Close();
}

TEST(TaskPoolTest, PoolWithoutMinimumKeepsOneWorkerForLaterItems) {
  auto p = MakePool(100, 0, 4);
  p->RunMinWorkers();  // one worker
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 1; }));
  p->CheckReleaseWorker();  // one leave order, which the last worker ignores
  ASSERT_TRUE(WaitFor([&] { return p->GetTaskNum() == 0 && p->TaskPop.load() == 1; }));
  EXPECT_EQ(p->WorkN.load(), 1);
  std::atomic<int> ran{0};
  ASSERT_TRUE(p->PostTask([&](TaskWorker&, const TaskArgs&) { ran.fetch_add(1); }));
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 1; }));
  p->Close();
}

TEST(TaskPoolTest, WorkerLostToAFaultIsReplacedBelowTheMinimum) {
  // The dump of the stopped fault goes to "log" in the working directory.
  testsupport::InScratchDir scratch("rtcmscope-pool");

  auto p = MakePool(100, 1, 1);
  p->RunMinWorkers();
  ASSERT_TRUE(WaitFor([&] { return p->WorkN.load() == 1; }));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(p->PostTask([](TaskWorker&, const TaskArgs&) { throw std::runtime_error("boom"); }));
  std::atomic<int> ran{0};
  ASSERT_TRUE(p->PostTask([&](TaskWorker&, const TaskArgs&) { ran.fetch_add(1); }));
  const bool done = WaitFor([&] { return ran.load() == 1; });
  p->Close();
  // The dump gets its stack after the notice went to standard output.
  const bool dumped = WaitFor([] {
    if (!std::filesystem::exists("log")) return false;
    for (const auto& e : std::filesystem::directory_iterator("log")) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string d = ss.str();
      const size_t k = d.find("========\r\n");
      if (k != std::string::npos && d.size() > k + 10) return true;
    }
    return false;
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(done);
  EXPECT_TRUE(dumped);
  EXPECT_NE(out.find("boom"), std::string::npos);
}

}  // namespace
}  // namespace task
