#include "task/dlinklist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace task {
namespace {

using Node = DLinkNode<std::string>;
using Pool = DLinkNodePool<std::string>;

TEST(DLinklistTest, AppendKeepsOrderBetweenFixedNodes) {
  DLinklist<std::string> l;
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Cursor(), l.Head());
  EXPECT_EQ(l.Head()->tag, kTagFixedHead);
  EXPECT_EQ(l.Tail()->tag, kTagFixedTail);
  for (const char* v : {"a", "b", "c"}) l.Append(NewDlinknodeFromPool(std::string(v)));
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.List(), (std::vector<std::string>{"a", "b", "c"}));
  Node* first = l.RemoveFirst();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Value, "a");
  EXPECT_EQ(first->pre, nullptr);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_TRUE(first->release2Pool());
  EXPECT_EQ(l.List(), (std::vector<std::string>{"b", "c"}));
}

TEST(DLinklistTest, RemoveRefusesForeignUnlinkedAndEmpty) {
  DLinklist<std::string> a, b;
  Node* loose = NewDlinknodeFromPool(std::string("loose"));
  // Empty list.
  EXPECT_FALSE(a.Remove(loose));
  a.Append(NewDlinknodeFromPool(std::string("x")));
  // Not linked anywhere.
  EXPECT_FALSE(a.Remove(loose));
  // Linked into another list.
  b.Append(loose);
  EXPECT_FALSE(a.Remove(loose));
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(b.Count(), 1);
  EXPECT_EQ(a.List(), std::vector<std::string>{"x"});
  // The fixed nodes are never removed.
  EXPECT_FALSE(a.Remove(a.Head()));
  EXPECT_FALSE(a.Remove(a.Tail()));
  EXPECT_EQ(a.Count(), 1);
  EXPECT_TRUE(b.Remove(loose));
  EXPECT_FALSE(b.Remove(loose));  // twice
  loose->release2Pool();
}

TEST(DLinklistTest, CursorFollowsRemovedNode) {
  DLinklist<std::string> l;
  for (const char* v : {"a", "b", "c"}) l.Append(NewDlinknodeFromPool(std::string(v)));
  Node* last = l.SeekLast();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Value, "c");
  EXPECT_EQ(l.Cursor(), last);
  Node* b = last->pre;
  // Removing a node that is not under the cursor leaves the cursor alone.
  ASSERT_TRUE(l.Remove(b));
  EXPECT_EQ(l.Cursor(), last);
  b->release2Pool();
  // Removing the last data node under the cursor leaves it on the fixed tail.
  ASSERT_TRUE(l.Remove(last));
  EXPECT_EQ(l.Cursor(), l.Tail());
  last->release2Pool();
  // Removing the node under the cursor moves it to the successor.
  l.Append(NewDlinknodeFromPool(std::string("d")));
  Node* d = l.SeekLast();
  Node* a = d->pre;
  ASSERT_EQ(a->Value, "a");
  // Put the cursor on "a" through SeekLast after trimming "d" away.
  ASSERT_TRUE(l.Remove(d));
  EXPECT_EQ(l.Cursor(), l.Tail());
  EXPECT_EQ(l.SeekLast(), a);
  l.Append(d);
  ASSERT_TRUE(l.Remove(a));
  EXPECT_EQ(l.Cursor(), d);
  a->release2Pool();
  // An emptied list seeks to the fixed tail.
  ASSERT_TRUE(l.Remove(d));
  d->release2Pool();
  EXPECT_EQ(l.SeekLast(), nullptr);
  EXPECT_EQ(l.Cursor(), l.Tail());
}

TEST(DLinkNodePoolTest, NodeGoesBackOnceAndComesOutClean) {
  Pool& pool = Pool::Instance();
  Node* n = NewDlinknodeFromPool(std::string("payload"));
  EXPECT_EQ(n->poolflag.load(), kNodeInUse);
  const size_t before = pool.FreeCount();
  EXPECT_TRUE(n->release2Pool());
  EXPECT_EQ(n->poolflag.load(), kNodePooled);
  EXPECT_TRUE(n->Value.empty());
  EXPECT_EQ(pool.FreeCount(), before + 1);
  // A second return is refused and does not put the node in the pool twice.
  EXPECT_FALSE(n->release2Pool());
  EXPECT_EQ(pool.FreeCount(), before + 1);
  Node* again = NewDlinknodeFromPool(std::string("next"));
  EXPECT_EQ(again, n);  // reused, not allocated
  EXPECT_EQ(again->Value, "next");
  EXPECT_TRUE(again->release2Pool());
}

TEST(DLinkNodePoolTest, ConcurrentDoubleReturnHappensOnce) {
  Pool& pool = Pool::Instance();
  for (int round = 0; round < 200; ++round) {
    Node* n = NewDlinknodeFromPool(std::string("x"));
    const size_t before = pool.FreeCount();
    std::atomic<int> won{0};
    std::thread t1([&] { won += n->release2Pool() ? 1 : 0; });
    std::thread t2([&] { won += n->release2Pool() ? 1 : 0; });
    t1.join();
    t2.join();
    ASSERT_EQ(won.load(), 1);
    ASSERT_EQ(pool.FreeCount(), before + 1);
  }
}

}  // namespace
}  // namespace task
