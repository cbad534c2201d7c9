#include "task/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace task {
namespace {

TEST(BoundedChannelTest, TryPushRefusesWhenFullAndPopsInOrder) {
  BoundedChannel<int> ch(2);
  EXPECT_TRUE(ch.TryPush(1));
  EXPECT_TRUE(ch.TryPush(2));
  EXPECT_FALSE(ch.TryPush(3));
  EXPECT_TRUE(ch.PushOverLimit(4));  // the consumer's own posts pass the limit
  EXPECT_EQ(ch.Size(), 3);
  EXPECT_EQ(ch.TryPop(), 1);
  EXPECT_EQ(ch.Pop(), 2);
  EXPECT_EQ(ch.PopFor(std::chrono::milliseconds(1)), 4);
  EXPECT_EQ(ch.TryPop(), std::nullopt);
  EXPECT_EQ(ch.PopFor(std::chrono::milliseconds(1)), std::nullopt);
}

TEST(BoundedChannelTest, UnboundedWithCapacityZero) {
  BoundedChannel<int> ch(0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(ch.TryPush(i));
  std::vector<int> out;
  EXPECT_EQ(ch.PopBatch(out, 600), 600u);
  EXPECT_EQ(ch.PopBatch(out, 600), 400u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], i);
}

TEST(BoundedChannelTest, BlockedPushGoesOnOncePopMakesRoom) {
  BoundedChannel<int> ch(1);
  ASSERT_TRUE(ch.TryPush(1));
  auto pushed = std::async(std::launch::async, [&] { return ch.Push(2); });
  EXPECT_EQ(ch.Pop(), 1);
  EXPECT_TRUE(pushed.get());
  EXPECT_EQ(ch.Pop(), 2);
}

TEST(BoundedChannelTest, BlockedPopGetsAValuePushedLater) {
  BoundedChannel<int> ch(4);
  auto popped = std::async(std::launch::async, [&] {
    std::vector<int> out;
    ch.PopBatch(out, 8);
    return out;
  });
  ASSERT_TRUE(ch.Push(7));
  EXPECT_EQ(popped.get(), std::vector<int>{7});
}

TEST(BoundedChannelTest, CloseWakesWaitersAndKeepsWhatIsQueued) {
  BoundedChannel<int> full(1);
  ASSERT_TRUE(full.TryPush(1));
  auto push = std::async(std::launch::async, [&] { return full.Push(2); });
  BoundedChannel<int> empty(1);
  auto pop = std::async(std::launch::async, [&] { return empty.Pop(); });
  full.Close();
  empty.Close();
  EXPECT_FALSE(push.get());
  EXPECT_EQ(pop.get(), std::nullopt);
  EXPECT_FALSE(full.TryPush(3));
  EXPECT_FALSE(full.PushOverLimit(3));
  EXPECT_EQ(full.Pop(), 1);  // drained after the close
  EXPECT_EQ(full.Pop(), std::nullopt);
  std::vector<int> out;
  EXPECT_EQ(full.PopBatch(out, 4), 0u);
}

TEST(BoundedChannelTest, TryPopBatchTakesWhatIsThereWithoutWaiting) {
  BoundedChannel<int> ch(8);
  std::vector<int> out{0};
  EXPECT_EQ(ch.TryPopBatch(out, 4), 0u);  // empty: answers at once
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(ch.TryPush(i));
  EXPECT_EQ(ch.TryPopBatch(out, 3), 3u);
  EXPECT_EQ(ch.TryPopBatch(out, 3), 2u);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4, 5}));  // appended, in order
  // Taking makes room for a waiting Push, as PopBatch does.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(ch.TryPush(i));
  auto pushed = std::async(std::launch::async, [&] { return ch.Push(9); });
  out.clear();
  EXPECT_EQ(ch.TryPopBatch(out, 1), 1u);
  EXPECT_TRUE(pushed.get());
  EXPECT_EQ(ch.Size(), 8);
}

TEST(BoundedChannelTest, AfterConsumerGonePushRefusesWhenFullInsteadOfWaiting) {
  BoundedChannel<int> ch(2);
  ASSERT_TRUE(ch.TryPush(1));
  ASSERT_TRUE(ch.TryPush(2));
  auto waiting = std::async(std::launch::async, [&] { return ch.Push(3); });
  ch.ConsumerGone();
  EXPECT_FALSE(waiting.get());  // woken, and refused: nobody will make room
  EXPECT_FALSE(ch.Push(4));
  EXPECT_EQ(ch.TryPop(), 1);
  EXPECT_TRUE(ch.Push(5));  // what fits is still taken
  EXPECT_TRUE(ch.PushOverLimit(6));
  EXPECT_EQ(ch.Size(), 3);
}

TEST(BoundedChannelTest, ManyProducersOneConsumerLoseNothing) {
  BoundedChannel<int> ch(8);
  constexpr int kPer = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&ch, p] {
      for (int i = 0; i < kPer; ++i) ch.Push(p * kPer + i);
    });
  }
  std::vector<int> last(4, -1);
  int got = 0;
  std::vector<int> batch;
  while (got < 4 * kPer) {
    batch.clear();
    got += static_cast<int>(ch.PopBatch(batch, 5));
    for (int v : batch) {
      // Each producer's values arrive in its own order.
      ASSERT_GT(v % kPer, last[static_cast<size_t>(v / kPer)]);
      last[static_cast<size_t>(v / kPer)] = v % kPer;
    }
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(ch.Size(), 0);
}

}  // namespace
}  // namespace task
