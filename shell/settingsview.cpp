#include "shell/settingsview.h"

#include "game/common/shortcutname.h"
#include "platform/globalshortcut.h"
#include "shell/shortcutrecorder.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QLabel* errorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 59, 48));
    label->setPalette(palette);
    label->hide();
    return label;
}

void showText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

const QString SettingsView::loginErrorPrefix = QStringLiteral("Couldn't update login item: ");
const QString SettingsView::toggleCommand = QStringLiteral("keyglide --toggle");

SettingsView::SettingsView(ShortcutRegistry* registry, GlobalShortcut* shortcut,
                           Autostart autostart, QWidget* parent)
    : QWidget(parent, Qt::Window), m_autostart(std::move(autostart)), m_shortcut(shortcut) {
    setWindowTitle(QStringLiteral("Keyglide Settings"));

    auto* shortcutSection = new QGroupBox(this);
    auto* shortcutForm = new QFormLayout(shortcutSection);
    ShortcutRecorder::GrabCheck canGrab;
    if (m_shortcut != nullptr && m_shortcut->isAvailable()) {
        canGrab = [shortcut](const KeyBinding& binding) { return shortcut->canGrab(binding); };
    }
    m_recorder =
        new ShortcutRecorder(registry, ShortcutName::toggleBubble(), canGrab, shortcutSection);
    shortcutForm->addRow(QStringLiteral("Open typing bubble:"), m_recorder);
    m_shortcutError = errorLabel(shortcutSection);
    shortcutForm->addRow(m_shortcutError);
    shortcutForm->addRow(secondaryLabel(
        QStringLiteral("In the bubble: Tab then Enter restarts, Esc closes."), shortcutSection));
    shortcutForm->addRow(secondaryLabel(
        QStringLiteral("On Wayland, where this shortcut may not reach Keyglide, bind the "
                       "command “%1” in your desktop's keyboard shortcut settings.")
            .arg(toggleCommand),
        shortcutSection));

    auto* loginSection = new QGroupBox(this);
    auto* loginLayout = new QVBoxLayout(loginSection);
    m_launchAtLogin = new QCheckBox(QStringLiteral("Launch at login"), loginSection);
    m_launchAtLogin->setChecked(m_autostart.isEnabled());
    m_loginError = errorLabel(loginSection);
    loginLayout->addWidget(m_launchAtLogin);
    loginLayout->addWidget(m_loginError);
    connect(m_launchAtLogin, &QCheckBox::toggled, this, &SettingsView::setLaunchAtLogin);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(shortcutSection);
    layout->addWidget(loginSection);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    shortcutSection->setFixedWidth(formWidth);
    loginSection->setFixedWidth(formWidth);

    connect(m_recorder, &ShortcutRecorder::errorChanged, this, &SettingsView::updateShortcutError);
    if (m_shortcut != nullptr) {
        connect(m_shortcut, &GlobalShortcut::grabErrorChanged, this,
                &SettingsView::updateShortcutError);
    }
    updateShortcutError();
}

bool SettingsView::launchAtLogin() const {
    return m_launchAtLogin->isChecked();
}

QString SettingsView::loginError() const {
    return m_loginError->text();
}

void SettingsView::setLaunchAtLogin(bool enabled) {
    const QString error = m_autostart.setEnabled(enabled);
    if (error.isEmpty()) {
        setLoginError({});
        return;
    }
    setLoginError(loginErrorPrefix + error);
    // Show the real state. Putting the toggle back is not a new request: trying the opposite
    // change now would, when it succeeds, wipe the message of the failure the user just met.
    const QSignalBlocker blocker(m_launchAtLogin);
    m_launchAtLogin->setChecked(m_autostart.isEnabled());
}

void SettingsView::setLoginError(const QString& error) {
    showText(m_loginError, error);
}

void SettingsView::updateShortcutError() {
    QString error = m_recorder->error();
    if (error.isEmpty() && m_shortcut != nullptr) {
        error = m_shortcut->grabError();
    }
    showText(m_shortcutError, error);
}
