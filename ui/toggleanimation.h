#pragma once

#include <QObject>

class QVariantAnimation;

// A state that switches on and off (hover, focus, selection) with an eased 0.12-second change.
// progress() runs from 0 (off) to 1 (on); views blend their colours with it.
class ToggleAnimation : public QObject {
    Q_OBJECT

public:
    static constexpr int durationMs = 120;

    explicit ToggleAnimation(QObject* parent = nullptr);

    bool isOn() const { return m_on; }
    double progress() const { return m_progress; }

    // Animates towards the new state; nothing happens when it already is the target.
    void setOn(bool on);
    // Takes the state at once, without animation.
    void jumpTo(bool on);

signals:
    void progressChanged();

private:
    void setProgress(double progress);

    QVariantAnimation* m_animation;
    bool m_on = false;
    double m_progress = 0;
};
