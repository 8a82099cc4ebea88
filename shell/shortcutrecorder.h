#pragma once

#include "ui/keybinding.h"
#include "ui/shortcutname.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QKeyEvent;
class ShortcutRegistry;

// A field that shows a named shortcut's binding and records a new one: click it, then press the
// combination. It records the physical key with the modifiers held, waits through a lone
// modifier, cancels on Escape, clears the binding on Backspace, and refuses a key pressed without
// Ctrl, Alt, Super or Shift (only function keys may stand alone: a plain letter would be taken
// from every program) or a combination that cannot be grabbed; it then stays recording and says
// why. The registry stores the result.
class ShortcutRecorder : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    using GrabCheck = std::function<bool(const KeyBinding&)>;

    // Shown when a recorded combination cannot be grabbed.
    static const QString takenMessage;
    // Shown when a key other than a function key is pressed without a modifier.
    static const QString needsModifierMessage;
    // How to use the field, for a line beside it.
    static const QString hint;

    // `canGrab` decides whether a combination can work system-wide; absent, every one can.
    ShortcutRecorder(ShortcutRegistry* registry, const ShortcutName& shortcut,
                     GrabCheck canGrab = {}, QWidget* parent = nullptr);

    bool isRecording() const { return m_recording; }
    QString error() const { return m_error; }
    // What the field shows: the binding's key names, "none", or the recording prompt.
    QString displayText() const;

    void startRecording();
    void stopRecording();

    // The binding a key press stands for, or none when it is a lone modifier or has no
    // physical key.
    static std::optional<KeyBinding> bindingFor(const QKeyEvent& event);

    QSize sizeHint() const override;

signals:
    void recordingChanged();
    void errorChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setError(const QString& error);

    ShortcutRegistry* m_registry;
    ShortcutName m_shortcut;
    GrabCheck m_canGrab;
    bool m_recording = false;
    QString m_error;
};
