#include "bench/support/poolwork.h"

#include <QThreadPool>

#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <functional>
#include <thread>
#include <utility>

namespace {

struct Account {
    std::atomic<long long> nanoseconds{0};
    std::atomic<long> tasks{0};
    // Tasks handed over whose time is not added yet.
    std::atomic<int> running{0};
};

thread_local Account handedByThisThread;

long long threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

using Start = void (*)(QThreadPool*, std::function<void()>, int);

Start qtsStart() {
    static const Start start = [] {
        // The next definition of the symbol, Qt's own, after this executable's.
        void* next = dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi");
        Start function = nullptr;
        static_assert(sizeof(function) == sizeof(next));
        __builtin_memcpy(&function, &next, sizeof(function));
        return function;
    }();
    return start;
}

} // namespace

// Takes the place of Qt's own: the executable's definitions come first for the libraries' calls.
void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    Account* account = &handedByThisThread;
    ++account->tasks;
    ++account->running;
    qtsStart()(
        this,
        [account, run = std::move(functionToRun)] {
            const long long begin = threadNanoseconds();
            run();
            account->nanoseconds += threadNanoseconds() - begin;
            --account->running;
        },
        priority);
}

double PoolWork::handedSeconds() {
    // A task lets its caller go on before its time is added: wait for that (microseconds).
    while (handedByThisThread.running.load() != 0) {
        std::this_thread::yield();
    }
    return static_cast<double>(handedByThisThread.nanoseconds.load()) / 1e9;
}

long PoolWork::handedTasks() {
    return handedByThisThread.tasks.load();
}
