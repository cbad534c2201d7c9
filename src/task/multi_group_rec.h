// What the group scheduler (multi_group_task.h) runs: a posted record, where it
// was posted, and the id of the task that runs it.
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/time.h"

namespace task {

// The schedulers' diagnostics switch: 1 records where each record was posted
// and traces every claim of a group. The project start-up sets it to 1.
extern std::atomic<int> DebugLevel;
inline bool Diagnostics() { return DebugLevel.load(std::memory_order_relaxed) == 1; }

// Identifies the running task: stable for its life, distinct among live tasks.
uint64_t CurrentTaskID();

// The current call stack as text.
std::string GetCallStack();

// Where and when a record was posted. Capturing keeps only the time and the
// return addresses; the text is made when someone reads it.
class PostSite {
 public:
  // Records now and the caller's frames, leaving out `skip` frames above it.
  [[gnu::noinline]] void Capture(int skip = 0);
  bool Empty() const { return depth_ == 0; }
  // "[<local date time>]<stack text>", or "" when nothing was captured.
  std::string Text() const;

 private:
  static constexpr int kMaxFrames = 24;
  util::Time when_;
  int depth_ = 0;
  std::array<void*, kMaxFrames> frames_{};
};

struct MultiGroupTaskRec;
using MultiGroupTaskRecPtr = std::shared_ptr<MultiGroupTaskRec>;
using MultiGroupTaskCb = std::function<void(MultiGroupTaskRec&)>;

// One posted task.
struct MultiGroupTaskRec {
  std::string groupID;         // set by PostTask
  std::string err;             // the stop error when run after Stop, else ""
  std::vector<std::any> Args;  // the poster's arguments for Cb
  MultiGroupTaskCb Cb;
  PostSite CallStack;  // diagnostics only

  const std::string& GetError() const { return err; }
  const std::string& GetGroupID() const { return groupID; }
  std::string CallStackText() const { return CallStack.Text(); }
  // Calls Cb; a fault escaping it is recorded and does not leave this call.
  void CallBack();
};

// Texts of the errors the scheduler returns and sets.
inline constexpr std::string_view kErrPostStopped = "[停止工作]不能压入任务";
inline constexpr std::string_view kErrRunStopped = "[工作停止]请勿执行耗时操作";

}  // namespace task
