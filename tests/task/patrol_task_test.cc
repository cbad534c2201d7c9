#include "task/patrol_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "task/multi_group_task.h"
#include "util/fault.h"
#include "util/panic.h"

#include "support/sync.h"

namespace task {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testsupport::Gate;
using testsupport::WaitFor;

// A thread-safe log of what ran, in order.
class Trace {
 public:
  void Add(std::string s) {
    std::lock_guard<std::mutex> lk(mu_);
    items_.push_back(std::move(s));
  }
  std::vector<std::string> Items() {
    std::lock_guard<std::mutex> lk(mu_);
    return items_;
  }
  size_t Count(const std::string& s) {
    std::lock_guard<std::mutex> lk(mu_);
    return static_cast<size_t>(std::count(items_.begin(), items_.end(), s));
  }

 private:
  std::mutex mu_;
  std::vector<std::string> items_;
};

// Runs `fn` on the loop task and waits for it.
void RunOnLoop(PatrolTask& p, std::function<void()> fn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  p.AddTaskOnceA1(
      [fn, done](const std::any&) {
        fn();
        done->store(true);
      },
      0);
  ASSERT_TRUE(WaitFor([&] { return done->load(); }));
}

// Jobs capture the test's locals: they must be gone before the test returns.
void DropJobs(PatrolTask& p, std::vector<PatrolID> ids) {
  for (auto& id : ids) p.DeleteJob(id);
  RunOnLoop(p, [] {});
  EXPECT_EQ(p.JobCount(), 0u);
}

TEST(PatrolTaskTest, TwoCheckStartsRunOneLoopAndCommandsNeverOverlap) {
  auto p = NewPatrolTask();
  EXPECT_FALSE(p->Started());
  std::thread a([&] { p->CheckStart(); });
  std::thread b([&] { p->CheckStart(); });
  a.join();
  b.join();
  EXPECT_TRUE(p->Started());

  std::mutex mu;
  std::set<uint64_t> tasks;
  std::atomic<int> inside{0}, most{0}, ran{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s) {
    senders.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        p->AddTaskOnceA1(
            [&](const std::any&) {
              const int now = inside.fetch_add(1) + 1;
              int m = most.load();
              while (now > m && !most.compare_exchange_weak(m, now)) {
              }
              {
                std::lock_guard<std::mutex> lk(mu);
                tasks.insert(CurrentTaskID());
              }
              inside.fetch_sub(1);
              ran.fetch_add(1);
            },
            i);
      }
    });
  }
  for (auto& t : senders) t.join();
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 200; }));
  EXPECT_EQ(most.load(), 1);
  std::lock_guard<std::mutex> lk(mu);
  EXPECT_EQ(tasks.size(), 1u);
}

TEST(PatrolTaskTest, SetWithTheSameIdReplacesJobAndKeepsOneEntry) {
  auto p = NewPatrolTask();
  p->CheckStart();
  Trace trace;
  // The first version would run once per millisecond; the second, an hour apart,
  // runs once at most.
  p->SetJob(int64_t{7}, 0ns,
            [&](const PatrolID&, const PatrolArgs& a) {
              trace.Add("first " + std::any_cast<std::string>(a.at(0)));
            },
            {std::string("a")});
  ASSERT_TRUE(WaitFor([&] { return trace.Count("first a") >= 1; }));
  p->SetJob(int64_t{7}, std::chrono::hours(1),
            [&](const PatrolID& id, const PatrolArgs& a) {
              trace.Add("second " + std::any_cast<std::string>(a.at(0)) + " " +
                        std::to_string(std::get<int64_t>(id)));
            },
            {std::string("b")});
  // A new id is appended and runs in the next pass.
  std::atomic<int> other{0};
  p->SetJob(std::string("other"), 0ns,
            [&](const PatrolID&, const PatrolArgs&) { other.fetch_add(1); });
  ASSERT_TRUE(WaitFor([&] { return other.load() >= 3; }));
  EXPECT_EQ(p->JobCount(), 2u);

  // The replaced job kept its last run time, so its hour has not passed.
  EXPECT_EQ(trace.Count("second b 7"), 0u);
  // Passes go on (the other job runs in each) without the old job.
  const size_t firsts = trace.Count("first a");
  const int passes = other.load();
  ASSERT_TRUE(WaitFor([&] { return other.load() >= passes + 3; }));
  EXPECT_EQ(trace.Count("first a"), firsts);
  DropJobs(*p, {int64_t{7}, std::string("other")});
}

TEST(PatrolTaskTest, ReplacedJobNeverRunYetRunsAtOnceWithNewArguments) {
  auto p = NewPatrolTask();
  p->CheckStart();
  Gate gate;
  p->AddTaskOnceA1([&](const std::any&) { gate.Enter(); }, 0);
  gate.WaitEntered();
  Trace trace;
  // Both commands are queued before any pass: the job is replaced before it runs.
  p->SetJob(int64_t{1}, std::chrono::hours(1),
            [&](const PatrolID&, const PatrolArgs&) { trace.Add("old"); });
  p->SetJob(int64_t{1}, std::chrono::hours(1),
            [&](const PatrolID&, const PatrolArgs& a) {
              trace.Add("new " + std::to_string(std::any_cast<int>(a.at(0))));
            },
            {42});
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return trace.Count("new 42") == 1; }));
  RunOnLoop(*p, [] {});
  EXPECT_EQ(trace.Items(), std::vector<std::string>{"new 42"});
  EXPECT_EQ(p->JobCount(), 1u);
  DropJobs(*p, {int64_t{1}});
}

TEST(PatrolTaskTest, JobWaitsItsIntervalAfterTheEndOfEachRun) {
  auto p = NewPatrolTask();
  p->CheckStart();
  std::mutex mu;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
  p->SetJob(std::string("slow"), 40ms, [&](const PatrolID&, const PatrolArgs&) {
    const auto start = Clock::now();
    std::this_thread::sleep_for(15ms);
    std::lock_guard<std::mutex> lk(mu);
    runs.emplace_back(start, Clock::now());
  });
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lk(mu);
    return runs.size() >= 4;
  }));
  DropJobs(*p, {std::string("slow")});
  std::lock_guard<std::mutex> lk(mu);
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_GE(runs[i].first - runs[i - 1].second, 40ms) << "run " << i;
  }
}

TEST(PatrolTaskTest, DeleteRemovesTheFirstEqualIdOnly) {
  auto p = NewPatrolTask();
  p->CheckStart();
  std::atomic<int> a{0}, b{0};
  p->SetJob(std::string("a"), 0ns, [&](const PatrolID&, const PatrolArgs&) { a.fetch_add(1); });
  p->SetJob(std::string("b"), 0ns, [&](const PatrolID&, const PatrolArgs&) { b.fetch_add(1); });
  // Ids of another type never equal: the text "1" is not the number 1.
  p->DeleteJob(int64_t{1});
  p->DeleteJob(std::string("nobody"));
  RunOnLoop(*p, [] {});
  EXPECT_EQ(p->JobCount(), 2u);
  p->DeleteJob(std::string("a"));
  RunOnLoop(*p, [] {});
  EXPECT_EQ(p->JobCount(), 1u);
  const int a_then = a.load();
  ASSERT_TRUE(WaitFor([&] { return b.load() > 5; }));
  EXPECT_EQ(a.load(), a_then);
  DropJobs(*p, {std::string("b")});
}

TEST(PatrolTaskTest, QueuedCommandsRunInPostingOrderBeforeTheNextPass) {
  auto p = NewPatrolTask();
  p->CheckStart();
  Trace trace;
  p->SetJob(std::string("job"), 0ns, [&](const PatrolID&, const PatrolArgs&) { trace.Add("J"); });
  ASSERT_TRUE(WaitFor([&] { return trace.Count("J") > 0; }));
  Gate gate;
  p->AddTaskOnceA1(
      [&](const std::any&) {
        gate.Enter();
        trace.Add("gate");
      },
      0);
  gate.WaitEntered();
  for (int i = 0; i < 10; ++i) {
    p->AddTaskOnceA1([&](const std::any& v) { trace.Add(std::to_string(std::any_cast<int>(v))); },
                     i);
  }
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return trace.Count("9") == 1; }));
  DropJobs(*p, {std::string("job")});
  const auto items = trace.Items();
  const auto at = std::find(items.begin(), items.end(), "gate");
  ASSERT_NE(at, items.end());
  ASSERT_GE(items.end() - at, 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(*(at + 1 + i), std::to_string(i));
}

TEST(PatrolTaskTest, CallOnceGetsIdAndArgumentsAndUnknownCodeIsIgnored) {
  auto p = NewPatrolTask();
  p->CheckStart();
  Trace trace;
  PatrolCmd odd;
  odd.code = 5;
  odd.fn = [&](const std::any&) { trace.Add("code 5 ran"); };
  p->innerPushCmd(std::move(odd));
  p->CallOnce(std::string("x"),
              [&](const PatrolID& id, const PatrolArgs& a) {
                trace.Add(std::get<std::string>(id) + ":" + std::any_cast<std::string>(a.at(0)) +
                          ":" + std::to_string(std::any_cast<int>(a.at(1))));
              },
              {std::string("arg"), 3});
  RunOnLoop(*p, [] {});
  EXPECT_EQ(trace.Items(), std::vector<std::string>{"x:arg:3"});
  EXPECT_EQ(p->JobCount(), 0u);
}

TEST(PatrolTaskTest, SenderWaitsWhileTheQueueIsFull) {
  auto p = NewPatrolTask();
  p->CheckStart();
  Gate gate;
  p->AddTaskOnceA1([&](const std::any&) { gate.Enter(); }, 0);
  gate.WaitEntered();
  std::atomic<int> ran{0};
  for (size_t i = 0; i < PatrolTask::kCmdCapacity; ++i) {
    p->AddTaskOnceA1([&](const std::any&) { ran.fetch_add(1); }, 0);
  }
  EXPECT_EQ(p->QueuedCommands(), PatrolTask::kCmdCapacity);
  std::atomic<bool> posted{false};
  std::thread sender([&] {
    p->AddTaskOnceA1([&](const std::any&) { ran.fetch_add(1); }, 0);
    posted.store(true);
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(posted.load());
  gate.Open();
  sender.join();
  ASSERT_TRUE(
      WaitFor([&] { return ran.load() == static_cast<int>(PatrolTask::kCmdCapacity) + 1; }));
}

TEST(PatrolTaskTest, LoopPostingToItselfWithAFullQueueDoesNotHang) {
  auto p = NewPatrolTask();
  p->CheckStart();
  std::atomic<int> ran{0};
  RunOnLoop(*p, [&] {
    for (size_t i = 0; i < PatrolTask::kCmdCapacity + 10; ++i) {
      p->AddTaskOnceA1([&](const std::any&) { ran.fetch_add(1); }, 0);
    }
  });
  ASSERT_TRUE(
      WaitFor([&] { return ran.load() == static_cast<int>(PatrolTask::kCmdCapacity) + 10; }));
}

// Faults go to a dump under "log": run in a scratch directory.
class PatrolFaultTest : public ::testing::Test {
 protected:
  testsupport::InScratchDir scratch_{"rtcmscope-patrol"};
};

TEST_F(PatrolFaultTest, FaultInACommandIsRecordedAndLaterCommandsStillRun) {
  auto p = NewPatrolTask();
  p->CheckStart();
  const int dumps = util::DumpCount();
  testing::internal::CaptureStdout();
  p->AddTaskOnceA1([](const std::any&) { throw util::Fault("command broke"); }, 0);
  std::atomic<bool> after{false};
  p->AddTaskOnceA1([&](const std::any&) { after.store(true); }, 0);
  ASSERT_TRUE(WaitFor([&] { return after.load(); }));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(util::DumpCount(), dumps + 1);
  EXPECT_THAT(out, ::testing::HasSubstr("has error\ncommand broke\n"));
}

TEST_F(PatrolFaultTest, JobThatFaultsIsDroppedAfterOneDump) {
  auto p = NewPatrolTask();
  p->CheckStart();
  const int dumps = util::DumpCount();
  testing::internal::CaptureStdout();
  std::atomic<int> good{0};
  p->SetJob(std::string("bad"), 0ns,
            [](const PatrolID&, const PatrolArgs&) { throw util::Fault("job broke"); });
  p->SetJob(std::string("good"), 0ns,
            [&](const PatrolID&, const PatrolArgs&) { good.fetch_add(1); });
  ASSERT_TRUE(WaitFor([&] { return good.load() > 20; }));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(util::DumpCount(), dumps + 1);
  EXPECT_EQ(p->JobCount(), 1u);
  DropJobs(*p, {std::string("good")});
}

}  // namespace
}  // namespace task
