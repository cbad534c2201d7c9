#include "logging/record_pool.h"

#include <gtest/gtest.h>

namespace logging {
namespace {

TEST(PooledLogRecordTest, ComesBackEmptyAndKeepsModestCapacity) {
  LogRecord* first;
  {
    auto r = NewPooledLogRecord();
    first = r.get();
    r->Msg.assign(200, 'm');
    r->Source = "a::b:1";
    r->Typestr = "rtcm";
    r->Level = 6;
  }
  auto again = NewPooledLogRecord();
  ASSERT_EQ(again.get(), first);  // this thread's last returned record
  EXPECT_TRUE(again->Msg.empty());
  EXPECT_GE(again->Msg.capacity(), 200u);
  EXPECT_TRUE(again->Source.empty());
  EXPECT_TRUE(again->Typestr.empty());
  EXPECT_EQ(again->Level, 0);
  again->Msg.assign(1 << 20, 'x');  // a huge message does not stay pinned in the pool
  LogRecord* big = again.get();
  again.reset();
  auto third = NewPooledLogRecord();
  ASSERT_EQ(third.get(), big);
  EXPECT_LT(third->Msg.capacity(), 1u << 20);
}

// A record that never reached the worker (dropped, or the worker ended) still
// ends its tail, so a maker's pooled object goes back.
TEST(PooledLogRecordTest, ReturnedRecordEndsItsTail) {
  struct CountDone : DeferredText {
    int* done;
    explicit CountDone(int* d) : done(d) {}
    void AppendTo(std::string&) const override {}
    void Done() override {
      ++*done;
      delete this;
    }
  };
  int done = 0;
  {
    auto r = NewPooledLogRecord();
    r->Tail = DeferredTextPtr(new CountDone(&done));
  }
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(NewPooledLogRecord()->Tail);
}

}  // namespace
}  // namespace logging
