#include "task/sync_cycle_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace task {
namespace {

TEST(SyncCycleListTest, TrimKeepsNewestAndReportsOldestFirst) {
  SyncCycleList<std::string, int> l;
  l.ConfigMaxSize(20);
  std::vector<int> removed;
  l.SetOnRemoveEvent([&](const std::string& what, const int& i) {
    EXPECT_EQ(what, "ev");
    removed.push_back(i);
  });
  for (int i = 0; i < 25; ++i) l.Push("ev", i);
  EXPECT_EQ(l.Count(), 20);
  EXPECT_EQ(removed, (std::vector<int>{0, 1, 2, 3, 4}));
  std::vector<int> kept;
  EXPECT_EQ(l.Range([&](const std::string&, int i) {
    kept.push_back(i);
    return true;
  }),
            20);
  EXPECT_EQ(kept.front(), 5);
  EXPECT_EQ(kept.back(), 24);
}

TEST(SyncCycleListTest, UnboundedKeepsEverything) {
  SyncCycleList<int> l;
  l.ConfigMaxSize(0);
  int removed = 0;
  l.SetOnRemoveEvent([&](const int&) { ++removed; });
  for (int i = 0; i < 3000; ++i) l.Push(i);
  EXPECT_EQ(l.Count(), 3000);
  EXPECT_EQ(removed, 0);
}

TEST(SyncCycleListTest, DefaultLimitIs1024) {
  SyncCycleList<int> l;
  for (int i = 0; i < 1030; ++i) l.Push(i);
  EXPECT_EQ(l.Count(), 1024);
}

TEST(SyncCycleListTest, RangeStopsAtFalseAndCountsThatCall) {
  SyncCycleList<int> l;
  EXPECT_EQ(l.Range([](int) { return true; }), 0);
  for (int i = 0; i < 10; ++i) l.Push(i);
  std::vector<int> seen;
  EXPECT_EQ(l.Range([&](int i) {
    seen.push_back(i);
    return i != 2;
  }),
            3);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(SyncCycleListTest, CallbacksRunWithoutTheLock) {
  SyncCycleList<int> l;
  l.ConfigMaxSize(2);
  std::vector<int> removed;
  // Calling back into the list from the callbacks must not deadlock.
  l.SetOnRemoveEvent([&](const int& i) {
    removed.push_back(i);
    (void)l.Count();
  });
  l.Push(1);
  l.Push(2);
  l.Push(3);
  EXPECT_EQ(removed, std::vector<int>{1});
  EXPECT_EQ(l.Range([&](int i) {
    if (i == 2) l.Push(9);
    return true;
  }),
            2);
  auto [found, entry] = l.RemoveFirst();
  EXPECT_TRUE(found);
  EXPECT_EQ(std::get<0>(entry), 3);
  EXPECT_EQ(removed, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace task
