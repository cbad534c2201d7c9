#include "task/queue_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace task {
namespace {

TEST(QueueTaskTest, FreshQueueText) {
  QueueTask q(1024);
  EXPECT_EQ(q.String(), "{\"max_size\":1024,\"remain\":0,\"worknum\":0}");
}

TEST(QueueTaskTest, RefusedPushesAndMonitorsShowUp) {
  QueueTask q(2);
  q.monitor_pop = NewMonitorSpeedNTimeRec();
  q.monitor_push = NewMonitorSpeedNTimeRec();
  EXPECT_TRUE(q.Push([] {}));
  EXPECT_TRUE(q.Push([] {}));
  EXPECT_FALSE(q.Push([] {}));
  EXPECT_TRUE(q.Pop().first);
  EXPECT_EQ(q.String(),
            "{\"max_size\":2,\"remain\":1,\"worknum\":0,\"push_fail_cnt\":1,"
            "\"pop\":\"0(s) 1\",\"push\":\"0(s) 2\"}");
}

TEST(QueueTaskTest, ConcurrentPushersNeverOverfill) {
  QueueTask q(100);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([&] {
      for (int i = 0; i < 50; ++i) q.Push([] {});
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(q.dataQueue.Count(), 100);
  EXPECT_EQ(q.push_fail_cnt.load(), 100);
}

TEST(MonitorSpeedTest, SpeedCoversTheClosedInterval) {
  MonitorSpeedNTimeRec m;
  EXPECT_EQ(m.SpeedIO(), "0(s) 0");
  EXPECT_FALSE(m.CheckSpeed(std::chrono::seconds(0)));  // opens the first interval
  m.Delta(1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(m.CheckSpeed(std::chrono::seconds(0)));
  EXPECT_GT(m.LastSpeed.load(), 0);
  EXPECT_EQ(m.CurrN.load(), 1000);
  EXPECT_EQ(m.SpeedIO(), std::to_string(m.LastSpeed.load()) + "(s) 1000");
  EXPECT_FALSE(m.CheckSpeed(std::chrono::hours(1)));
}

}  // namespace
}  // namespace task
