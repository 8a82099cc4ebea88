#include "shell/preparationworkers.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How much nicer than the thread that starts them the workers are.
constexpr int lowerBy = 10;

class Workers {
public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Tasks under way finish first: they are short, and use only what they hold.
    ~Workers() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    void run(std::function<void()> task) {
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
            if (m_idle < m_tasks.size()) {
                m_threads.emplace_back([this] { work(); });
                return;
            }
        }
        m_wake.notify_one();
    }

private:
    void work() {
        // Told apart in profiles from Qt's pool, whose threads draw for the frames.
        pthread_setname_np(pthread_self(), "preparing");
        // Below the painting thread: where cores are few, a preparation runs in the time the
        // frames leave rather than taking a core from them. Linux gives each thread a niceness
        // of its own, which starts as its creator's.
        const auto self = static_cast<id_t>(gettid());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, self);
        if (errno == 0) {
            setpriority(PRIO_PROCESS, self, std::min(nice + lowerBy, 19));
        }
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            --m_idle;
            if (m_tasks.empty()) {
                return;
            }
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace

void PreparationWorkers::run(std::function<void()> task) {
    static Workers workers;
    workers.run(std::move(task));
}
