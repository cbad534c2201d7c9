// The dispatcher modes of MultiGroupTask and the group queue's status text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "task/multi_group_task.h"
#include "task/task_pool.h"
#include "util/status.h"

#include "support/sync.h"

namespace task {
namespace {

using namespace std::chrono_literals;

using testsupport::Gate;
using testsupport::WaitFor;

// Records what ran, per group in order, and the most runs seen at once.
class Recorder {
 public:
  void Begin(const std::string& g) {
    std::lock_guard<std::mutex> lk(mu_);
    if (++inGroup_[g] > 1) overlap_ = true;
    if (++inAll_ > maxAll_) maxAll_ = inAll_;
  }
  void End(const MultiGroupTaskRec& r, int seq) {
    std::lock_guard<std::mutex> lk(mu_);
    --inGroup_[r.GetGroupID()];
    --inAll_;
    runs_[r.GetGroupID()].push_back(seq);
    errs_.push_back(r.GetError());
  }
  int Total() {
    std::lock_guard<std::mutex> lk(mu_);
    return static_cast<int>(errs_.size());
  }
  std::vector<int> Of(const std::string& g) {
    std::lock_guard<std::mutex> lk(mu_);
    return runs_[g];
  }
  int MaxAtOnce() {
    std::lock_guard<std::mutex> lk(mu_);
    return maxAll_;
  }
  bool Overlapped() {
    std::lock_guard<std::mutex> lk(mu_);
    return overlap_;
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lk(mu_);
    return errs_;
  }

 private:
  std::mutex mu_;
  std::map<std::string, int> inGroup_;
  std::map<std::string, std::vector<int>> runs_;
  std::vector<std::string> errs_;
  int inAll_ = 0;
  int maxAll_ = 0;
  bool overlap_ = false;
};

std::vector<int> DispatchIota(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

class DispatchModeTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  std::shared_ptr<MultiGroupTask> Make(int32_t maxWork, int32_t minWork) {
    auto t = NewMultiGroupTask();
    t->ConfigWorkType(GetParam());
    t->ConfigMaxWork(maxWork);
    t->ConfigMinWork(minWork);
    return t;
  }
};

TEST_P(DispatchModeTest, GroupsKeepTheirOrderAndRunsStayBelowTheMaximum) {
  auto t = Make(3, 1);
  t->Start();
  Recorder rec;
  const std::vector<std::string> groups = {"g1", "g2", "g3", "g4"};
  constexpr int kPerGroup = 30;
  for (int i = 0; i < kPerGroup; ++i) {
    for (const auto& g : groups) {
      ASSERT_EQ(t->PostTaskArgs(g,
                                [&rec, i](MultiGroupTaskRec& r) {
                                  rec.Begin(r.GetGroupID());
                                  std::this_thread::sleep_for(
                                      100us);  // gives runs of other groups a chance to overlap
                                  rec.End(r, i);
                                }),
                util::Status::OK());
    }
  }
  ASSERT_TRUE(WaitFor([&] { return rec.Total() == kPerGroup * 4; }));
  for (const auto& g : groups) EXPECT_EQ(rec.Of(g), DispatchIota(kPerGroup)) << g;
  EXPECT_FALSE(rec.Overlapped());
  EXPECT_LE(rec.MaxAtOnce(), 2);
  EXPECT_LE(t->WorkerNum(), 2);
  t->Stop();
  EXPECT_EQ(t->WorkerNum(), 0);
  for (const auto& e : rec.Errors()) EXPECT_EQ(e, "");
}

TEST_P(DispatchModeTest, StopRunsEveryWaitingRecordWithTheStopError) {
  auto t = Make(2, 1);  // one run at a time: group B waits unclaimed behind A
  t->Start();
  Gate gate;
  Recorder rec;
  ASSERT_EQ(t->PostTaskArgs("A",
                            [&](MultiGroupTaskRec& r) {
                              rec.Begin("A");
                              gate.Enter();
                              rec.End(r, 0);
                            }),
            util::Status::OK());
  ASSERT_TRUE(gate.WaitEntered(1));
  for (int i = 1; i < 4; ++i) {
    ASSERT_EQ(t->PostTaskArgs("A",
                              [&rec, i](MultiGroupTaskRec& r) {
                                rec.Begin("A");
                                rec.End(r, i);
                              }),
              util::Status::OK());
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(t->PostTaskArgs("B",
                              [&rec, i](MultiGroupTaskRec& r) {
                                rec.Begin("B");
                                rec.End(r, i);
                              }),
              util::Status::OK());
  }
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    t->Stop();
    stopped = true;
  });
  ASSERT_TRUE(WaitFor([&] { return t->IsTerminated(); }));
  EXPECT_EQ(t->PostTaskArgs("A", [](MultiGroupTaskRec&) {}),
            util::Status::Stopped(std::string(kErrPostStopped)));
  EXPECT_FALSE(stopped.load());
  gate.Open();
  stopper.join();
  EXPECT_EQ(rec.Of("A"), DispatchIota(4));
  EXPECT_EQ(rec.Of("B"), DispatchIota(3));
  const auto errs = rec.Errors();
  ASSERT_EQ(errs.size(), 7u);
  EXPECT_EQ(errs[0], "");  // ran before the stop
  for (size_t i = 1; i < errs.size(); ++i) EXPECT_EQ(errs[i], std::string(kErrRunStopped)) << i;
  EXPECT_EQ(t->WorkerNum(), 0);
  EXPECT_EQ(t->TaskCnt(), 0);
}

TEST_P(DispatchModeTest, StartAfterStopRunsNewRecords) {
  auto t = Make(4, 1);
  t->Start();
  t->Stop();
  t->Start();
  std::atomic<int> ran{0};
  ASSERT_EQ(t->PostTaskArgs("g", [&](MultiGroupTaskRec&) { ran.fetch_add(1); }),
            util::Status::OK());
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 1; }));
  t->Stop();
}

TEST_P(DispatchModeTest, MaximumOfOneStillRunsRecords) {
  auto t = Make(1, 1);
  t->Start();
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(
        t->PostTaskArgs("g" + std::to_string(i % 2), [&](MultiGroupTaskRec&) { ran.fetch_add(1); }),
        util::Status::OK());
  }
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 5; }));
  t->Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, DispatchModeTest,
                         ::testing::Values(MultiGroupTask::WorkTypeSpawn,
                                           MultiGroupTask::WorkTypePool),
                         [](const auto& test) {
                           return test.param == MultiGroupTask::WorkTypeSpawn ? std::string("Spawn")
                                                                              : std::string("Pool");
                         });

TEST(DispatchPoolTest, PoolMadeFromTheSchedulerSettingsAndClosedOnStop) {
  auto t = NewMultiGroupTask();
  t->ConfigWorkType(MultiGroupTask::WorkTypePool);
  t->ConfigMaxWork(6);
  t->ConfigMinWork(2);
  t->ConfigChannelMaxQueueSize(50);
  t->Start();
  ASSERT_TRUE(WaitFor([&] { return t->GetTaskPool() != nullptr; }));
  auto pool = t->GetTaskPool();
  EXPECT_EQ(pool->WorkMin, 2);
  EXPECT_EQ(pool->WorkMax, 6);
  EXPECT_EQ(pool->maxCache, 50);
  ASSERT_TRUE(WaitFor([&] { return pool->WorkN.load() == 3; }));  // WorkMin + 1 started
  t->Stop();
  EXPECT_EQ(pool->Terminated.load(), 1);
  EXPECT_EQ(pool->WorkN.load(), 0);
  EXPECT_EQ(t->GetTaskPool(), nullptr);
}

TEST(DispatchPoolTest, FullPoolQueueRefusesTheLaunchAndTheGroupRunsLater) {
  auto t = NewMultiGroupTask();
  t->ConfigWorkType(MultiGroupTask::WorkTypePool);
  t->ConfigMaxWork(10);
  t->ConfigMinWork(0);              // the pool starts one worker
  t->ConfigChannelMaxQueueSize(1);  // and takes one waiting run
  t->Start();
  Gate gate;
  std::atomic<int> ran{0};
  ASSERT_EQ(t->PostTaskArgs("A", [&](MultiGroupTaskRec&) { gate.Enter(); }), util::Status::OK());
  ASSERT_TRUE(gate.WaitEntered(1));
  ASSERT_EQ(t->PostTaskArgs("B", [&](MultiGroupTaskRec&) { ran.fetch_add(1); }),
            util::Status::OK());
  ASSERT_EQ(t->PostTaskArgs("C", [&](MultiGroupTaskRec&) { ran.fetch_add(1); }),
            util::Status::OK());
  auto pool = t->GetTaskPool();
  ASSERT_NE(pool, nullptr);
  // One of B and C waits in the pool; the other's launch is refused pass after pass.
  ASSERT_TRUE(WaitFor([&] { return pool->GetTaskNum() == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(pool->GetTaskNum(), 1);
  EXPECT_EQ(t->TaskCnt(), 2);
  gate.Open();
  EXPECT_TRUE(WaitFor([&] { return ran.load() == 2; }));
  t->Stop();
}

TEST(ChannelStatusTest, TextOfAGroupQueue) {
  multi_group_task_channel ch(3, false);
  ch.SetID("A");
  // One record taken by a worker that is still running it.
  const auto rec = MultiGroupTask::MakeRec([](MultiGroupTaskRec&) {});
  ASSERT_TRUE(ch.Push(rec).ok());
  ASSERT_TRUE(ch.tryBeginWork());
  ASSERT_NE(ch.Pop(), nullptr);
  EXPECT_EQ(
      ch.String(),
      "{\"id\":\"A\",\"current-work-n\":1,\"max-allow-work-n\":1,\"remain\":0,\"push-err-n\":0}");
  ch.SetID(std::string(40, 'k'));
  // Three wait and two are refused.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ch.Push(rec).ok());
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ch.Push(rec).IsFull());
  EXPECT_EQ(ch.String(),
            "{\"id\":\"" + std::string(32, 'k') +
                "\",\"current-work-n\":1,\"max-allow-work-n\":1,\"remain\":3,\"push-err-n\":2}");
  ch.SetID("");
  EXPECT_EQ(ch.String(),
            "{\"current-work-n\":1,\"max-allow-work-n\":1,\"remain\":3,\"push-err-n\":2}");
  ch.SetID("类型\"x");  // cut by characters, escaped like any text
  EXPECT_EQ(ch.String().substr(0, 17), "{\"id\":\"类型\\\"x\"");
}

}  // namespace
}  // namespace task
