#include "shell/backgroundpreparation.h"

#include <QDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The threads of this process.
qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Notes the thread it was prepared on, by the kernel's id, which a new thread does not reuse.
struct OnThread {
    using Key = int;
    void prepare(const Key& /*key*/) { thread = gettid(); }
    pid_t thread = 0;
};

// Notes how nice the thread it was prepared on is.
struct Niceness {
    using Key = int;
    void prepare(const Key& /*key*/) {
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }
    int nice = 0;
};

// Two preparations that each wait, a while at most, for the other to have begun.
struct Meeting {
    static inline std::mutex mutex;
    static inline std::condition_variable arrived;
    static inline int present = 0;

    using Key = int;
    void prepare(const Key& /*key*/) {
        std::unique_lock lock(mutex);
        ++present;
        arrived.notify_all();
        met = arrived.wait_for(lock, 5s, [] { return present >= 2; });
    }
    bool met = false;
};

// Held until the gate opens.
struct Gated {
    static inline std::atomic<bool> open{false};
    static inline std::atomic<bool> started{false};
    static inline std::atomic<bool> finished{false};

    using Key = int;
    void prepare(const Key& /*key*/) {
        started = true;
        while (!open) {
            std::this_thread::sleep_for(1ms);
        }
        finished = true;
    }
};

} // namespace

class TestPreparation : public QObject {
    Q_OBJECT

private slots:
    // One preparation after another, each asked for once the last is done, runs on the same
    // worker: asking starts no thread.
    void preparationsOneAfterAnotherStartNoThread() {
        BackgroundPreparation<OnThread> preparation;
        OnThread first;
        preparation.request(1);
        QVERIFY(preparation.collect(first, true));
        // The worker goes back to waiting a moment after it hands its result over.
        std::this_thread::sleep_for(20ms);
        const qsizetype threads = threadCount();
        for (int key = 2; key < 10; ++key) {
            OnThread next;
            preparation.request(key);
            QVERIFY(preparation.collect(next, true));
            QCOMPARE(next.thread, first.thread);
            std::this_thread::sleep_for(20ms);
        }
        QCOMPARE(threadCount(), threads);
    }

    // Preparations asked for together run together: one waiting on another's worker would
    // keep a frame from the glow or shadow it needs.
    void preparationsAskedForTogetherRunTogether() {
        Meeting::present = 0;
        BackgroundPreparation<Meeting> glow;
        BackgroundPreparation<Meeting> shadow;
        glow.request(1);
        shadow.request(1);
        Meeting glowDone;
        Meeting shadowDone;
        QVERIFY(glow.collect(glowDone, true));
        QVERIFY(shadow.collect(shadowDone, true));
        QVERIFY(glowDone.met);
        QVERIFY(shadowDone.met);
    }

    // A preparation runs below the thread that asked for it: where cores are few, the frames
    // keep theirs.
    void preparationsRunBelowThePaintingThread() {
        BackgroundPreparation<Niceness> preparation;
        Niceness prepared;
        preparation.request(1);
        QVERIFY(preparation.collect(prepared, true));
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        QVERIFY2(prepared.nice > nice || nice == 19,
                 qPrintable(QStringLiteral("worker %1, asker %2").arg(prepared.nice).arg(nice)));
    }

    // An owner that goes while its preparation runs waits for it: a preparation may draw, which
    // needs the application, and its owner goes before the application does.
    void ownerGoingWaitsForItsPreparation() {
        Gated::open = false;
        Gated::started = false;
        Gated::finished = false;
        std::jthread opener([] {
            std::this_thread::sleep_for(200ms);
            Gated::open = true;
        });
        {
            BackgroundPreparation<Gated> preparation;
            preparation.request(1);
            QTRY_VERIFY(Gated::started.load());
        }
        QVERIFY(Gated::finished);
    }
};

QTEST_GUILESS_MAIN(TestPreparation)
#include "test_preparation.moc"
