#pragma once

// The work that Qt's raster engine hands from a thread to its pool of threads (blends of many
// spans), counted for the thread that handed it: the pool's threads also run what other threads
// hand over, the program's workers preparing a glow or a shadow among them, which no frame waits
// for. Counted by taking the place of QThreadPool::start(std::function<void()>, int), through
// which the engine hands its tasks over, in the benchmark's executable: each task handed on is
// timed on the thread that runs it.
class PoolWork {
public:
    // CPU seconds so far of the tasks the calling thread handed over, once every one of them has
    // finished; and how many it handed over.
    static double handedSeconds();
    static long handedTasks();
};
