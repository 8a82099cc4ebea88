#pragma once

#include "shell/preparationworkers.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>

// Something slow to prepare for a key (a glow's mask, a shadow's blur), prepared on a worker
// thread so that the frames drawn meanwhile go on with what is already there. `Prepared` has a
// `Key`, a default constructor and `prepare(const Key&)`, and is movable.
//
// One preparation runs at a time: a key asked for meanwhile starts when it is done, so a frame
// never waits for a worker to give up.
template <typename Prepared>
class BackgroundPreparation {
public:
    using Key = typename Prepared::Key;

    BackgroundPreparation() = default;
    // A preparation under way is waited for: it uses nothing of its owner's, but it may draw,
    // which needs the application that owns its owner.
    ~BackgroundPreparation() {
        if (m_running) {
            m_result.wait();
        }
    }
    BackgroundPreparation(const BackgroundPreparation&) = delete;
    BackgroundPreparation& operator=(const BackgroundPreparation&) = delete;

    // Asks for `key`: started at once when no preparation is under way, else queued behind it
    // (replacing whatever was queued). Asking for the key under way changes nothing.
    void request(const Key& key) {
        if (m_running && m_runningKey == key) {
            m_queued.reset();
            return;
        }
        if (m_running) {
            m_queued = key;
            return;
        }
        start(key);
    }

    bool isIdle() const { return !m_running; }

    // Moves a finished preparation into `into` and starts the queued one, if any; returns whether
    // `into` changed. With `wait`, waits until the last key asked for is prepared and takes it.
    bool collect(Prepared& into, bool wait) {
        bool changed = false;
        while (m_running) {
            if (!wait && m_result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                break;
            }
            into = m_result.get();
            m_running = false;
            changed = true;
            if (m_queued) {
                start(*m_queued);
                m_queued.reset();
            }
        }
        return changed;
    }

private:
    void start(const Key& key) {
        m_runningKey = key;
        m_running = true;
        auto promise = std::make_shared<std::promise<Prepared>>();
        m_result = promise->get_future();
        PreparationWorkers::run([key, promise] {
            try {
                Prepared prepared;
                prepared.prepare(key);
                promise->set_value(std::move(prepared));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    }

    std::future<Prepared> m_result;
    Key m_runningKey{};
    bool m_running = false;
    std::optional<Key> m_queued;
};
