#include "task/multi_group_rec.h"

#include "util/date_text.h"
#include "util/fault.h"
#include "util/panic.h"
#include "util/platform.h"
#include "util/sprintf.h"

namespace task {

std::atomic<int> DebugLevel{0};

namespace {
std::atomic<uint64_t> g_next_task_id{1};
}  // namespace

uint64_t CurrentTaskID() {
  thread_local const uint64_t id = g_next_task_id.fetch_add(1, std::memory_order_relaxed);
  return id;
}

std::string GetCallStack() { return util::CurrentStackText(); }

void PostSite::Capture(int skip) {
  when_ = util::Time::Now();
  void* buf[kMaxFrames + 4];
  const int want = kMaxFrames + 1 + skip;
  const int n = util::CaptureStackFrames(buf, want < kMaxFrames + 4 ? want : kMaxFrames + 4);
  // Frame 0 is Capture itself.
  const int first = 1 + skip;
  depth_ = 0;
  for (int i = first; i < n && depth_ < kMaxFrames; ++i) frames_[depth_++] = buf[i];
}

std::string PostSite::Text() const {
  if (depth_ == 0) return std::string();
  return util::Sprintf("[%s]%s", util::LocalDateTimeText(when_),
                       util::StackFramesText(frames_.data(), static_cast<size_t>(depth_)));
}

void MultiGroupTaskRec::CallBack() {
  if (!Cb) return;
  util::RunCatchingFaults([this] { Cb(*this); });
}

}  // namespace task
