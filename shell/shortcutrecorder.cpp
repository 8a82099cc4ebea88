#include "shell/shortcutrecorder.h"

#include "ui/shortcutregistry.h"

#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyleOptionFrame>

namespace {

constexpr Qt::KeyboardModifiers recordedModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

bool isFunctionKey(int key) {
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

// The label printed on the key, as if typed without Shift (on a US layout).
QString unshiftedLabel(int key) {
    static const QHash<int, QString> unshifted{
        {Qt::Key_Exclam, "1"},     {Qt::Key_At, "2"},         {Qt::Key_NumberSign, "3"},
        {Qt::Key_Dollar, "4"},     {Qt::Key_Percent, "5"},    {Qt::Key_AsciiCircum, "6"},
        {Qt::Key_Ampersand, "7"},  {Qt::Key_Asterisk, "8"},   {Qt::Key_ParenLeft, "9"},
        {Qt::Key_ParenRight, "0"}, {Qt::Key_Underscore, "-"}, {Qt::Key_Plus, "="},
        {Qt::Key_BraceLeft, "["},  {Qt::Key_BraceRight, "]"}, {Qt::Key_Bar, "\\"},
        {Qt::Key_Colon, ";"},      {Qt::Key_QuoteDbl, "'"},   {Qt::Key_Less, ","},
        {Qt::Key_Greater, "."},    {Qt::Key_Question, "/"},   {Qt::Key_AsciiTilde, "`"},
    };
    if (const auto found = unshifted.constFind(key); found != unshifted.constEnd()) {
        return *found;
    }
    return QKeySequence(key).toString(QKeySequence::NativeText).toLower();
}

} // namespace

const QString ShortcutRecorder::takenMessage =
    QStringLiteral("That shortcut can't be used: another program already has it.");
const QString ShortcutRecorder::needsModifierMessage = QStringLiteral(
    "Hold Ctrl, Alt, Super or Shift with the key; only F1 to F35 may be used alone.");
const QString ShortcutRecorder::hint = QStringLiteral(
    "Click, then press the keys: Ctrl, Alt, Super or Shift with a key, or a function key alone. "
    "Backspace clears the shortcut, Esc cancels.");

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry* registry, const ShortcutName& shortcut,
                                   GrabCheck canGrab, QWidget* parent)
    : QAbstractButton(parent)
    , m_registry(registry)
    , m_shortcut(shortcut)
    , m_canGrab(std::move(canGrab)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hint);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_recording) {
            stopRecording();
        } else {
            startRecording();
        }
    });
    connect(m_registry, &ShortcutRegistry::changed, this, [this] { update(); });
}

QString ShortcutRecorder::displayText() const {
    if (m_recording) {
        return QStringLiteral("Type shortcut…");
    }
    const auto binding = m_registry->binding(m_shortcut);
    return binding ? binding->keyNames().join(QStringLiteral(" + ")) : QStringLiteral("none");
}

void ShortcutRecorder::startRecording() {
    if (m_recording) {
        return;
    }
    m_recording = true;
    setFocus(Qt::OtherFocusReason);
    update();
    emit recordingChanged();
}

void ShortcutRecorder::stopRecording() {
    if (!m_recording) {
        return;
    }
    m_recording = false;
    update();
    emit recordingChanged();
}

std::optional<KeyBinding> ShortcutRecorder::bindingFor(const QKeyEvent& event) {
    const int key = event.key();
    if (isModifierKey(key) || key == 0 || key == Qt::Key_unknown || event.nativeScanCode() == 0) {
        return std::nullopt;
    }
    return KeyBinding{event.nativeScanCode(), event.modifiers() & recordedModifiers,
                      unshiftedLabel(key)};
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!m_recording) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers held = event->modifiers() & recordedModifiers;
    if (held == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        setError({});
        stopRecording();
        return;
    }
    if (held == Qt::NoModifier && event->key() == Qt::Key_Backspace) {
        setError({});
        m_registry->setBinding(m_shortcut, std::nullopt);
        stopRecording();
        return;
    }
    const auto binding = bindingFor(*event);
    if (!binding) {
        return; // a lone modifier: the combination is still being held down
    }
    if (held == Qt::NoModifier && !isFunctionKey(event->key())) {
        setError(needsModifierMessage);
        return;
    }
    if (m_canGrab && !m_canGrab(*binding)) {
        setError(takenMessage);
        return;
    }
    setError({});
    m_registry->setBinding(m_shortcut, binding);
    stopRecording();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    stopRecording();
    QAbstractButton::focusOutEvent(event);
}

void ShortcutRecorder::setError(const QString& error) {
    if (m_error == error) {
        return;
    }
    m_error = error;
    emit errorChanged();
}

QSize ShortcutRecorder::sizeHint() const {
    const QFontMetrics metrics(font());
    return {qMax(160, metrics.horizontalAdvance(displayText()) + 24), metrics.height() + 12};
}

void ShortcutRecorder::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    if (m_recording) {
        frame.state |= QStyle::State_HasFocus;
    }
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    painter.setPen(palette().color(m_recording ? QPalette::PlaceholderText : QPalette::Text));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignHCenter,
                     displayText());
}
