#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>

// One clock for what keeps moving while the bubble sits open and idle: the caret's pulse and the
// glow's turning. Ticking together, their repaints fall into one frame of the window instead of
// two, each with its own clearing and flush. It runs only while someone listens.
class FrameTicker : public QObject {
    Q_OBJECT

public:
    // The glow turns 50 degrees a second through soft colours and the caret pulses once a second:
    // at this rate the gradient moves under 2 degrees and the caret under an eighth of its range
    // a frame, which looks as smooth as any faster rate.
    static constexpr int intervalMs = 38;

    // The ticker of the application's thread, created on first use.
    static FrameTicker& shared();

    // Calls `onTick` on every tick, in `owner`'s context, until stop() or `owner`'s end. A second
    // start() for the same owner replaces the first.
    void start(QObject* owner, std::function<void()> onTick);
    void stop(const QObject* owner);
    bool isTicking(const QObject* owner) const;
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void ticked();

private:
    explicit FrameTicker(QObject* parent);
    bool hasListeners() const;
    void tick();

    QTimer m_timer;
    QHash<const QObject*, QMetaObject::Connection> m_listeners;
};
