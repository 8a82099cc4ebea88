#pragma once

#include <functional>

// The threads that preparations run on, started as they are first needed and kept for the
// process: a preparation asked for on a frame then starts no thread, and none ends later, whose
// stack the kernel unmaps under every other thread of the process.
namespace PreparationWorkers {

// Runs `task` on an idle worker, or on a new one when none is idle.
void run(std::function<void()> task);

} // namespace PreparationWorkers
