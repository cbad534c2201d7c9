// Threads still being made. A process that ends while one of its threads is
// being set up can be killed by the system on its way out, with its exit status
// lost (Wine does this); the end of a run waits for the starts to finish.
#pragma once

#include <chrono>

namespace util {

// Held while a start is in progress. A span that starts several tasks one after
// another (a scheduler's start-up) holds one for all of them, so that the count
// does not touch zero between two starts.
class TaskStartHold {
 public:
  TaskStartHold();
  ~TaskStartHold();
  TaskStartHold(const TaskStartHold&) = delete;
  TaskStartHold& operator=(const TaskStartHold&) = delete;
};

// True once no start is in progress; false when `limit` ran out first.
bool WaitTaskStartsDone(std::chrono::milliseconds limit);

}  // namespace util
