// The status text of a group queue of MultiGroupTask.
#include "task/multi_group_task.h"
#include "util/json_builder.h"

namespace task {

std::string multi_group_task_channel::String() const {
  util::JSONBuilder sb;
  sb.ObjectBegin();
  const std::string_view idText = util::LeftStr(id, 32);
  if (!idText.empty()) {
    sb.Add("id", idText);
    sb.Spliter();
  }
  sb.AddValues("current-work-n", task_current_work_cnt.load(), "max-allow-work-n",
               work_max_cnt.load(), "remain", queue_size.load(), "push-err-n", push_err_n.load());
  sb.ObjectEnd();
  return std::move(sb).String();
}

}  // namespace task
