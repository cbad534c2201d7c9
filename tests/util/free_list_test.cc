#include "util/free_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace util {
namespace {

struct Obj {
  int v = 0;
};
struct TagA {};
struct TagB {};

TEST(FreeListTest, ReusesWhatWasGivenBack) {
  auto& fl = FreeList<Obj, TagA>::Instance();
  EXPECT_EQ(fl.Take(), nullptr);
  Obj* o = new Obj{7};
  fl.Give(o);
  EXPECT_EQ(fl.IdleCount(), 1u);
  EXPECT_EQ(fl.Take(), o);
  EXPECT_EQ(fl.IdleCount(), 0u);
  delete o;
}

TEST(FreeListTest, ObjectsGivenOnAnotherThreadReachTheTaker) {
  auto& fl = FreeList<Obj, TagB>::Instance();
  constexpr int kN = 1000;  // more than one thread's cache holds
  std::thread giver([&] {
    for (int i = 0; i < kN; ++i) fl.Give(new Obj{i});
  });
  giver.join();  // its cache went back to the shared list as it ended
  EXPECT_EQ(fl.IdleCount(), static_cast<size_t>(kN));
  std::vector<Obj*> got;
  while (Obj* o = fl.Take()) got.push_back(o);
  EXPECT_EQ(got.size(), static_cast<size_t>(kN));
  for (Obj* o : got) delete o;
}

}  // namespace
}  // namespace util
