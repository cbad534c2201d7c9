// The process-wide multi-group scheduler that the start-up makes and starts.
#pragma once

#include <memory>

#include "task/multi_group_task.h"

namespace plugin {

// Worker and queue settings of the default scheduler.
constexpr int32_t kDefaultWorkersMax = 128;
constexpr int32_t kDefaultWorkersMin = 20;
constexpr int32_t kDefaultWorkersQueueSize = 8192;

// True iff the default scheduler exists, making it first when nobody has; its
// workers are then started on a task of their own, so they appear shortly
// after. Exactly one caller makes it; one that loses the race waits 100 ms.
bool checkDefaultWorkers();

// The default scheduler; the fault "DefaultWorkers创建失败!!!" when it cannot be had.
std::shared_ptr<task::MultiGroupTask> DefaultWorkers();

}  // namespace plugin
