#include "task/sync_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "task/safe_list.h"

namespace task {
namespace {

TEST(SyncQueueTest, EmptyPopAndEmptyValue) {
  SyncQueue<std::string> q;
  auto [found, v] = q.Pop();
  EXPECT_FALSE(found);
  EXPECT_TRUE(v.empty());
  // An empty value is a value: it comes back found (the logger's stop marker).
  q.Push("");
  q.Push("a");
  EXPECT_EQ(q.Count(), 2);
  auto first = q.Pop();
  EXPECT_TRUE(first.first);
  EXPECT_EQ(first.second, "");
  EXPECT_EQ(q.Pop().second, "a");
  EXPECT_FALSE(q.Pop().first);
  EXPECT_EQ(q.Count(), 0);
}

TEST(SyncQueueTest, ResetReturnsEveryNodeToThePool) {
  // A type of its own so that no other test touches this pool.
  struct Item {
    int v = 0;
  };
  SyncQueue<Item> q;
  auto& pool = DLinkNodePool<Item>::Instance();
  for (int i = 0; i < 1000; ++i) q.Push(Item{i});
  EXPECT_EQ(q.Count(), 1000);
  const size_t before = pool.FreeCount();
  q.Reset();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_FALSE(q.Pop().first);
  EXPECT_EQ(pool.FreeCount(), before + 1000);
}

TEST(SyncQueueTest, PopReleasesHeldValues) {
  SyncQueue<std::shared_ptr<int>> q;
  auto p = std::make_shared<int>(5);
  q.Push(p);
  EXPECT_EQ(p.use_count(), 2);
  EXPECT_EQ(*q.Pop().second, 5);
  EXPECT_EQ(p.use_count(), 1);  // the pooled node keeps nothing alive
}

TEST(SyncQueueTest, ConcurrentProducersKeepTheirOwnOrder) {
  SyncQueue<std::pair<int, int>> q;
  constexpr int kProducers = 3, kEach = 5000;
  std::vector<std::thread> ts;
  for (int p = 0; p < kProducers; ++p) {
    ts.emplace_back([&q, p] {
      for (int i = 0; i < kEach; ++i) q.Push({p, i});
    });
  }
  std::vector<int> next(kProducers, 0);
  int got = 0;
  while (got < kProducers * kEach) {
    auto [found, v] = q.Pop();
    if (!found) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(v.second, next[v.first]);
    ++next[v.first];
    ++got;
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(q.Count(), 0);
}

TEST(SyncQueueTest, PopBatchTakesOldestInOrder) {
  SyncQueue<int> q;
  std::vector<int> out;
  EXPECT_EQ(q.PopBatch(out, 8), 0u);
  for (int i = 0; i < 10; ++i) q.Push(i);
  EXPECT_EQ(q.PopBatch(out, 4), 4u);
  EXPECT_EQ(q.Count(), 6);
  EXPECT_EQ(q.PopBatch(out, 100), 6u);
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(q.Count(), 0);
}

TEST(SafeListTest, ForEachVisitsInOrderAndMayAdd) {
  SafeList<int> l;
  for (int i = 0; i < 3; ++i) l.Add(i);
  std::vector<int> seen;
  l.ForEach([&](const int& v) {
    seen.push_back(v);
    l.Add(v + 10);  // no deadlock; not visited in this pass
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(l.Count(), 6u);
  EXPECT_EQ(l.Snapshot(), (std::vector<int>{0, 1, 2, 10, 11, 12}));
}

}  // namespace
}  // namespace task
