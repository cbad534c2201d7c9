#include "task/multi_group_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/fault.h"
#include "util/panic.h"
#include "util/status.h"

#include "support/platform_text.h"
#include "support/sync.h"

namespace task {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

using testsupport::Gate;
using testsupport::WaitFor;

// Which records ran, by group, in order, with the error each one saw.
class RunLog {
 public:
  void Add(const MultiGroupTaskRec& r, int seq) {
    std::lock_guard<std::mutex> lk(mu_);
    runs_[r.GetGroupID()].push_back(seq);
    errs_.push_back(r.GetError());
    ++total_;
  }
  int Total() {
    std::lock_guard<std::mutex> lk(mu_);
    return total_;
  }
  std::vector<int> Of(const std::string& g) {
    std::lock_guard<std::mutex> lk(mu_);
    return runs_[g];
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lk(mu_);
    return errs_;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::vector<int>> runs_;
  std::vector<std::string> errs_;
  int total_ = 0;
};

std::vector<int> Iota(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

TEST(MultiGroupTaskTest, OneGroupRunsInPostingOrderNeverOverlappingGroupsRunInParallel) {
  auto s = NewMultiGroupTask();
  s->Start();
  EXPECT_EQ(s->WorkerNum(), 10);

  // "a" and "b" must be running at the same moment: each first record waits
  // for the other's.
  Gate both;
  std::atomic<int> firsts{0};
  RunLog log;
  std::map<std::string, std::atomic<int>> inside;
  std::atomic<int> overlap{0};
  const std::vector<std::string> groups = {"a", "b", "c"};
  for (const auto& g : groups) inside[g] = 0;
  for (int i = 0; i < 300; ++i) {
    for (const auto& g : groups) {
      ASSERT_EQ(s->PostTaskArgs(
                    g,
                    [&, i](MultiGroupTaskRec& r) {
                      if (inside.at(r.GetGroupID()).fetch_add(1) != 0) overlap.fetch_add(1);
                      if (i == 0 && r.GetGroupID() != "c") {
                        if (firsts.fetch_add(1) == 1) both.Open();
                        both.Enter();
                      }
                      log.Add(r, std::any_cast<int>(r.Args.at(0)));
                      inside.at(r.GetGroupID()).fetch_sub(1);
                    },
                    i),
                util::Status::OK());
    }
  }
  ASSERT_TRUE(WaitFor([&] { return log.Total() == 900; }));
  s->Stop();
  EXPECT_EQ(overlap.load(), 0);
  for (const auto& g : groups) EXPECT_EQ(log.Of(g), Iota(0, 300)) << g;
  EXPECT_EQ(s->PopCnt(), 900);
  EXPECT_EQ(s->TaskCnt(), 0);
  EXPECT_EQ(s->ChannelSize(), 3);
  EXPECT_EQ(s->PushCount(), 900);
}

TEST(MultiGroupTaskTest, FullGroupQueueRefusesWithItsLimit) {
  struct Case {
    int32_t limit;  // 0: the default
    int32_t want;
  };
  for (const Case c : {Case{0, 4096}, Case{8192, 8192}}) {
    auto s = NewMultiGroupTask();
    if (c.limit > 0) s->ConfigChannelMaxQueueSize(c.limit);
    // No worker at all, and none asked for: everything stays queued.
    s->ConfigMinWork(0);
    s->ConfigGrowWorkIfTaskNum(0);
    s->Start();
    std::atomic<int> ran{0};
    auto cb = [&](MultiGroupTaskRec&) { ran.fetch_add(1); };
    for (int i = 0; i < c.want; ++i) ASSERT_EQ(s->PostTaskArgs("key", cb), util::Status::OK()) << i;
    EXPECT_EQ(s->PostTaskArgs("key", cb),
              util::Status::Full("队列[key]超过堆积数量[" + std::to_string(c.want) + "]！"));
    EXPECT_EQ(s->PushFailCnt(), 1);
    EXPECT_EQ(s->FindChannel("key")->PushErrors(), 1);
    EXPECT_EQ(s->FindChannel("key")->PushCount(), static_cast<uint32_t>(c.want));
    // Another group is not affected.
    EXPECT_EQ(s->PostTaskArgs("other", cb), util::Status::OK());
    // Stop still runs what waits, with no worker left it starts one.
    s->Stop();
    EXPECT_EQ(ran.load(), c.want + 1);
  }
}

TEST(MultiGroupTaskTest, StopRefusesNewPostsAndRunsWaitingRecordsWithTheStopError) {
  auto s = NewMultiGroupTask();
  s->Start();
  Gate gate;
  RunLog log;
  auto cb = [&](MultiGroupTaskRec& r) {
    const int seq = std::any_cast<int>(r.Args.at(0));
    if (seq == 0) gate.Enter();
    log.Add(r, seq);
  };
  for (int i = 0; i < 6; ++i) ASSERT_EQ(s->PostTaskArgs("g", cb, i), util::Status::OK());
  ASSERT_TRUE(gate.WaitEntered());
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    s->Stop();
    stopped.store(true);
  });
  ASSERT_TRUE(WaitFor([&] { return s->IsTerminated(); }));
  EXPECT_EQ(s->PostTaskArgs("g", cb, 99), util::Status::Stopped("[停止工作]不能压入任务"));
  EXPECT_EQ(s->PostTaskArgs("new", cb, 99), util::Status::Stopped("[停止工作]不能压入任务"));
  EXPECT_FALSE(stopped.load());
  gate.Open();
  stopper.join();
  EXPECT_EQ(log.Of("g"), Iota(0, 6));
  const auto errs = log.Errors();
  ASSERT_EQ(errs.size(), 6u);
  EXPECT_EQ(errs[0], "");
  for (size_t i = 1; i < errs.size(); ++i) EXPECT_EQ(errs[i], "[工作停止]请勿执行耗时操作");
  EXPECT_EQ(s->WorkerNum(), 0);
  EXPECT_EQ(s->ChannelSize(), 1);  // nothing was made for "new"
}

TEST(MultiGroupTaskTest, PostTaskWaitWaitsForRoomInsteadOfRefusing) {
  auto s = NewMultiGroupTask();
  s->ConfigChannelMaxQueueSize(4);
  s->ConfigMinWork(1);
  s->Start();
  Gate gate;
  RunLog log;
  auto cb = [&](MultiGroupTaskRec& r) {
    const int seq = std::any_cast<int>(r.Args.at(0));
    if (seq == 0) gate.Enter();
    log.Add(r, seq);
  };
  ASSERT_EQ(s->PostTaskArgs("g", cb, 0), util::Status::OK());
  ASSERT_TRUE(gate.WaitEntered());
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(s->PostTaskArgs("g", cb, i), util::Status::OK());
  const util::Status full = s->PostTaskArgs("g", cb, 5);
  EXPECT_TRUE(full.IsFull());
  EXPECT_THAT(full.message(), HasSubstr("超过堆积数量[4]"));
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    for (int i = 5; i < 40; ++i)
      EXPECT_EQ(s->PostTaskWait("g", MultiGroupTask::MakeRec(cb, i)), util::Status::OK());
    posted.store(true);
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(posted.load());
  gate.Open();
  poster.join();
  ASSERT_TRUE(WaitFor([&] { return log.Total() == 40; }));
  EXPECT_EQ(log.Of("g"), Iota(0, 40));
  s->Stop();
  // A stopped scheduler is the one refusal left.
  EXPECT_EQ(s->PostTaskWait("g", MultiGroupTask::MakeRec(cb, 99)),
            util::Status::Stopped("[停止工作]不能压入任务"));
}

// A poster asleep on a full queue is woken by the room a worker makes, never
// left asleep: posters two to a small queue, every record runs once.
TEST(MultiGroupTaskTest, ManyPostersWaitingForRoomAllGetThrough) {
  auto s = NewMultiGroupTask();
  s->ConfigChannelMaxQueueSize(4);
  s->ConfigMinWork(2);
  s->Start();
  std::atomic<int> ran{0};
  auto cb = [&](MultiGroupTaskRec&) { ran.fetch_add(1); };
  constexpr int kPosters = 4, kEach = 500;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      const std::string group = p % 2 == 0 ? "a" : "b";
      for (int i = 0; i < kEach; ++i)
        EXPECT_EQ(s->PostTaskWait(group, MultiGroupTask::MakeRec(cb)), util::Status::OK());
    });
  }
  for (std::thread& t : posters) t.join();
  ASSERT_TRUE(WaitFor([&] { return ran.load() == kPosters * kEach; }));
  s->Stop();
}

// Stop wakes a poster waiting for room that no worker will make.
TEST(MultiGroupTaskTest, StopWakesAPosterWaitingForRoom) {
  auto s = NewMultiGroupTask();
  s->ConfigChannelMaxQueueSize(1);
  s->ConfigMinWork(1);
  s->Start();
  Gate gate;
  auto cb = [&](MultiGroupTaskRec& r) {
    if (std::any_cast<int>(r.Args.at(0)) == 0) gate.Enter();
  };
  ASSERT_EQ(s->PostTaskArgs("g", cb, 0), util::Status::OK());
  ASSERT_TRUE(gate.WaitEntered());
  ASSERT_EQ(s->PostTaskArgs("g", cb, 1), util::Status::OK());
  std::atomic<bool> answered{false};
  util::Status got;
  std::thread poster([&] {
    got = s->PostTaskWait("g", MultiGroupTask::MakeRec(cb, 2));
    answered.store(true);
  });
  std::thread stopper([&] { s->Stop(); });
  // Still no room: the worker is held at the gate.
  EXPECT_TRUE(WaitFor([&] { return answered.load(); }));
  gate.Open();
  poster.join();
  stopper.join();
  EXPECT_EQ(got, util::Status::Stopped("[停止工作]不能压入任务"));
}

TEST(MultiGroupTaskTest, WorkersNeverExceedTheMaximum) {
  auto s = NewMultiGroupTask();
  s->ConfigMaxWork(4);
  s->ConfigMinWork(1);
  s->Start();
  std::atomic<int> inside{0}, most{0}, ran{0}, most_workers{0};
  auto cb = [&](MultiGroupTaskRec&) {
    const int now = inside.fetch_add(1) + 1;
    int m = most.load();
    while (now > m && !most.compare_exchange_weak(m, now)) {
    }
    const int w = s->WorkerNum();
    m = most_workers.load();
    while (w > m && !most_workers.compare_exchange_weak(m, w)) {
    }
    std::this_thread::sleep_for(1ms);
    inside.fetch_sub(1);
    ran.fetch_add(1);
  };
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(s->PostTaskArgs("g" + std::to_string(i % 40), cb), util::Status::OK());
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 2000; }));
  s->Stop();
  EXPECT_LE(most.load(), 4);
  EXPECT_LE(most_workers.load(), 4);
  EXPECT_GE(most_workers.load(), 2);  // the backlog did make it grow
  EXPECT_GT(s->GrowRequests(), 0);
}

TEST(MultiGroupTaskTest, GrowthIsAskedOnlyAboveTheThreshold) {
  auto s = NewMultiGroupTask();
  s->ConfigMinWork(0);
  s->Start();
  EXPECT_EQ(s->WorkerNum(), 0);
  std::atomic<int> ran{0};
  auto cb = [&](MultiGroupTaskRec&) { ran.fetch_add(1); };
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s->PostTaskArgs("g", cb), util::Status::OK());
  EXPECT_EQ(s->GrowRequests(), 0);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(s->WorkerNum(), 0);
  ASSERT_EQ(s->PostTaskArgs("g", cb), util::Status::OK());
  EXPECT_EQ(s->GrowRequests(), 1);
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 6; }));
  EXPECT_EQ(s->WorkerNum(), 1);
  s->Stop();
}

TEST(MultiGroupTaskTest, IdleWorkersAboveTheMinimumLeaveButNeverBelowIt) {
  auto s = NewMultiGroupTask();
  s->ConfigMinWork(2);
  s->Start();
  std::atomic<int> ran{0};
  auto cb = [&](MultiGroupTaskRec&) {
    std::this_thread::sleep_for(2ms);
    ran.fetch_add(1);
  };
  for (int i = 0; i < 600; ++i)
    ASSERT_EQ(s->PostTaskArgs("g" + std::to_string(i % 30), cb), util::Status::OK());
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 600; }));
  ASSERT_TRUE(WaitFor([&] { return s->WorkerNum() == 2; }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(s->WorkerNum(), 2);
  s->Stop();
}

TEST(MultiGroupTaskTest, IdleGroupQueueIsRemovedAndALaterPostMakesANewOne) {
  auto s = NewMultiGroupTask();
  s->ConfigMinWork(1);
  s->ConfigFreeChannelTimeout(0.2);
  s->Start();
  std::atomic<int> ran{0};
  auto cb = [&](MultiGroupTaskRec&) { ran.fetch_add(1); };
  ASSERT_EQ(s->PostTaskArgs("g", cb), util::Status::OK());
  ASSERT_EQ(s->PostTaskArgs("g", cb), util::Status::OK());
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 2; }));
  ChannelPtr first = s->FindChannel("g");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->PushCount(), 2u);
  ASSERT_TRUE(WaitFor([&] { return s->ChannelSize() == 0; }));
  EXPECT_EQ(s->FindChannel("g"), nullptr);
  EXPECT_TRUE(first->MarkedForRemoval());
  // A post to the removed queue itself is refused.
  EXPECT_EQ(first->Push(MultiGroupTask::MakeRec(cb)),
            util::Status::MarkedForRemoval("队列[g]被标记为不可用,请重新进行压入！"));
  ASSERT_EQ(s->PostTaskArgs("g", cb), util::Status::OK());
  ChannelPtr second = s->FindChannel("g");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->PushCount(), 1u);
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 3; }));
  s->Stop();
}

TEST(MultiGroupTaskTest, GroupLimitZeroRunsInParallelAndNegativeActsAsOne) {
  auto s = NewMultiGroupTask();
  s->ConfigChannelMaxWorkNum("par", 0);
  s->ConfigChannelMaxWorkNum("neg", -3);
  s->Start();
  Gate both;
  std::atomic<int> entered{0};
  std::atomic<int> done{0};
  auto cb = [&](MultiGroupTaskRec&) {
    if (entered.fetch_add(1) == 1) both.Open();
    both.Enter();
    done.fetch_add(1);
  };
  // Two records of one group meet inside their callbacks: they run at once.
  ASSERT_EQ(s->PostTaskArgs("par", cb), util::Status::OK());
  ASSERT_EQ(s->PostTaskArgs("par", cb), util::Status::OK());
  ASSERT_TRUE(WaitFor([&] { return done.load() == 2; }));
  EXPECT_EQ(s->FindChannel("par")->MaxWorkers(), 0);
  ASSERT_EQ(s->PostTaskArgs("neg", [](MultiGroupTaskRec&) {}), util::Status::OK());
  EXPECT_EQ(s->FindChannel("neg")->MaxWorkers(), 1);
  s->Stop();
}

TEST(MultiGroupTaskChannelTest, EndWorkBelowZeroIsReportedWithOrWithoutTrace) {
  {
    multi_group_task_channel ch(16, false);
    ch.SetID("k");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ch.endWork());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              testsupport::AsCaptured("[BUG][k]endWork cnt err:-1, (-1)\r\n"));
  }
  {
    multi_group_task_channel ch(16, true);
    ch.SetID("k");
    ASSERT_EQ(ch.Push(MultiGroupTask::MakeRec([](MultiGroupTaskRec&) {})), util::Status::OK());
    ASSERT_TRUE(ch.tryBeginWork());
    EXPECT_FALSE(ch.tryBeginWork());  // one worker per group
    ASSERT_NE(ch.Pop(), nullptr);
    ch.endWork();
    testing::internal::CaptureStderr();
    ch.endWork();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string id = std::to_string(CurrentTaskID());
    EXPECT_EQ(err, testsupport::AsCaptured("[BUG][k]endWork cnt err:-1, (-1), debuginfo \n +[" +
                                           id + "]tryBeginWork :1 (1)\r\n-[" + id +
                                           "]endWork : 1 -> 0 (0)\r\n-[" + id +
                                           "]endWork : 0 -> -1 (-1)\r\n\r\n"));
  }
}

TEST(MultiGroupTaskChannelTest, TraceKeepsTheNewestTwentyEvents) {
  multi_group_task_channel ch(16, true);
  ch.SetID("k");
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(ch.Push(MultiGroupTask::MakeRec([](MultiGroupTaskRec&) {})), util::Status::OK());
    ASSERT_TRUE(ch.tryBeginWork());
    ch.Pop();
    ch.endWork();
  }
  const std::string t = ch.TraceText();
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 20);
}

TEST(MultiGroupTaskTest, DiagnosticsKeepWherePostedAndRenderItOnlyWhenRead) {
  DebugLevel.store(1);
  auto s = NewMultiGroupTask();
  s->Start();
  std::atomic<int> ran{0};
  auto rec = MultiGroupTask::MakeRec([&](MultiGroupTaskRec&) { ran.fetch_add(1); });
  ASSERT_EQ(s->PostTask("g", rec), util::Status::OK());
  ASSERT_TRUE(WaitFor([&] { return ran.load() == 1; }));
  s->Stop();
  DebugLevel.store(0);
  const std::string text = rec->CallStackText();
  EXPECT_THAT(
      text.substr(0, 21),
      testsupport::FullyMatches("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\]"));
#ifdef _WIN32
  // The Windows build carries no debug information: frames are bare addresses.
  EXPECT_THAT(text, HasSubstr(" 0# 0x"));
#else
  // The stack starts at the poster, not inside the scheduler.
  EXPECT_THAT(text, HasSubstr("DiagnosticsKeepWherePostedAndRenderItOnlyWhenRead"));
  EXPECT_THAT(text.substr(0, text.find('\n', text.find('\n') + 1)),
              ::testing::Not(HasSubstr("innerPost")));
#endif
  EXPECT_THAT(s->FindChannel("g")->TraceText(), HasSubstr("]tryBeginWork :1 (1)\r\n"));

  // Without diagnostics nothing is captured.
  auto s2 = NewMultiGroupTask();
  s2->Start();
  auto rec2 = MultiGroupTask::MakeRec([](MultiGroupTaskRec&) {});
  ASSERT_EQ(s2->PostTask("g", rec2), util::Status::OK());
  s2->Stop();
  EXPECT_EQ(rec2->CallStackText(), "");
  EXPECT_EQ(s2->FindChannel("g")->TraceText(), "");
}

TEST(MultiGroupTaskTest, CurrentTaskIDIsStablePerTaskAndDistinctAcrossTasks) {
  const uint64_t mine = CurrentTaskID();
  EXPECT_EQ(CurrentTaskID(), mine);
  uint64_t other = 0;
  std::thread([&] { other = CurrentTaskID(); }).join();
  EXPECT_NE(other, mine);
  EXPECT_NE(other, 0u);
}

class MultiGroupFaultTest : public ::testing::Test {
 protected:
  testsupport::InScratchDir scratch_{"rtcmscope-mgt"};
};

TEST_F(MultiGroupFaultTest, FaultInACallbackIsRecordedAndTheNextRecordStillRuns) {
  auto s = NewMultiGroupTask();
  s->Start();
  const int dumps = util::DumpCount();
  RunLog log;
  auto cb = [&](MultiGroupTaskRec& r) {
    const int seq = std::any_cast<int>(r.Args.at(0));
    if (seq == 1) throw util::Fault("callback broke");
    log.Add(r, seq);
  };
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s->PostTaskArgs("g", cb, i), util::Status::OK());
  ASSERT_TRUE(WaitFor([&] { return log.Total() == 2; }));
  s->Stop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.Of("g"), (std::vector<int>{0, 2}));
  EXPECT_EQ(util::DumpCount(), dumps + 1);
  EXPECT_THAT(out, HasSubstr("has error\ncallback broke\n"));
  EXPECT_EQ(s->PopCnt(), 3);
}

}  // namespace
}  // namespace task
