#include "task/queue_task.h"

#include "util/json_builder.h"

namespace task {

bool QueueTask::Push(Item item) {
  // Reserve a place first, so concurrent pushers cannot overfill the queue.
  if (pending_.fetch_add(1) >= max_queue_size && max_queue_size > 0) {
    pending_.fetch_sub(1);
    push_fail_cnt.fetch_add(1);
    return false;
  }
  dataQueue.Push(std::move(item));
  if (monitor_push) monitor_push->Delta(1);
  return true;
}

std::pair<bool, QueueTask::Item> QueueTask::Pop() {
  auto r = dataQueue.Pop();
  if (!r.first) return r;
  pending_.fetch_sub(1);
  if (monitor_pop) monitor_pop->Delta(1);
  return r;
}

std::string QueueTask::String() const {
  util::JSONBuilder sb;
  sb.ObjectBegin();
  sb.AddValues("max_size", max_queue_size, "remain", dataQueue.Count(), "worknum",
               worker_num.load());
  const int32_t fails = push_fail_cnt.load();
  if (fails > 0) {
    sb.Spliter();
    sb.Add("push_fail_cnt", fails);
  }
  if (monitor_pop) {
    sb.Spliter();
    sb.AddValues("pop", monitor_pop->SpeedIO());
  }
  if (monitor_push) {
    sb.Spliter();
    sb.AddValues("push", monitor_push->SpeedIO());
  }
  sb.ObjectEnd();
  return std::move(sb).String();
}

std::shared_ptr<QueueTask> NewQueueTask(int64_t maxQueueSize) {
  return std::make_shared<QueueTask>(maxQueueSize);
}

}  // namespace task
