#include "ui/frameticker.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>

FrameTicker& FrameTicker::shared() {
    static QPointer<FrameTicker> ticker;
    if (ticker.isNull()) {
        // Owned by the application, so that its timer ends before the event loop does.
        ticker = new FrameTicker(QCoreApplication::instance());
    }
    return *ticker;
}

FrameTicker::FrameTicker(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::start(QObject* owner, std::function<void()> onTick) {
    stop(owner);
    m_listeners.insert(owner, connect(this, &FrameTicker::ticked, owner, std::move(onTick)));
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void FrameTicker::stop(const QObject* owner) {
    const auto found = m_listeners.find(owner);
    if (found == m_listeners.end()) {
        return;
    }
    disconnect(found.value());
    m_listeners.erase(found);
    if (!hasListeners()) {
        m_timer.stop();
    }
}

bool FrameTicker::isTicking(const QObject* owner) const {
    const auto found = m_listeners.constFind(owner);
    // A connection ends by itself with its owner.
    return found != m_listeners.constEnd() && static_cast<bool>(found.value()) &&
           m_timer.isActive();
}

bool FrameTicker::hasListeners() const {
    return isSignalConnected(QMetaMethod::fromSignal(&FrameTicker::ticked));
}

void FrameTicker::tick() {
    // Owners that ended without stopping leave nothing to call.
    if (!hasListeners()) {
        m_listeners.clear();
        m_timer.stop();
        return;
    }
    emit ticked();
}
