#include "shell/settingsview.h"

#include "platform/globalshortcut.h"
#include "shell/shortcutrecorder.h"
#include "ui/shortcutname.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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

// The command to bind, selectable, with a button that copies it.
QWidget* commandBox(QPushButton*& copy, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(secondaryLabel(
        QStringLiteral("To open and close the bubble with a key, bind this command in your "
                       "desktop's keyboard shortcut settings:"),
        box));
    auto* row = new QHBoxLayout;
    auto* command = new QLabel(GlobalShortcut::toggleCommand, box);
    command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copy = new QPushButton(QStringLiteral("Copy"), box);
    QObject::connect(copy, &QPushButton::clicked, box,
                     [] { QGuiApplication::clipboard()->setText(GlobalShortcut::toggleCommand); });
    row->addWidget(command, 1);
    row->addWidget(copy);
    layout->addLayout(row);
    box->hide();
    return box;
}

} // namespace

const QString SettingsView::loginErrorPrefix = QStringLiteral("Couldn't update login item: ");

SettingsView::SettingsView(ShortcutRegistry* registry, GlobalShortcut* shortcut,
                           Autostart autostart, QWidget* parent)
    : QWidget(parent, Qt::Window), m_autostart(std::move(autostart)), m_shortcut(shortcut) {
    setWindowTitle(QStringLiteral("Keyglide Settings"));

    auto* shortcutSection = new QGroupBox(this);
    auto* shortcutForm = new QFormLayout(shortcutSection);
    ShortcutRecorder::GrabCheck canGrab;
    if (m_shortcut != nullptr) {
        canGrab = [shortcut](const KeyBinding& binding) { return shortcut->canGrab(binding); };
    }

    // The binding: recorded here, or shown as the desktop assigned it with a way to its dialog.
    auto* field = new QWidget(shortcutSection);
    auto* fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    m_recorder = new ShortcutRecorder(registry, ShortcutName::toggleBubble(), canGrab, field);
    m_desktopTrigger = new QWidget(field);
    auto* desktopLayout = new QHBoxLayout(m_desktopTrigger);
    desktopLayout->setContentsMargins(0, 0, 0, 0);
    m_desktopTriggerText = new QLabel(m_desktopTrigger);
    m_changeInDesktop = new QPushButton(QStringLiteral("Change\u2026"), m_desktopTrigger);
    desktopLayout->addWidget(m_desktopTriggerText, 1);
    desktopLayout->addWidget(m_changeInDesktop);
    m_desktopTrigger->hide();
    fieldLayout->addWidget(m_recorder);
    fieldLayout->addWidget(m_desktopTrigger);
    shortcutForm->addRow(QStringLiteral("Open typing bubble:"), field);

    m_recorderHint = secondaryLabel(ShortcutRecorder::hint, shortcutSection);
    shortcutForm->addRow(m_recorderHint);
    m_shortcutError = errorLabel(shortcutSection);
    shortcutForm->addRow(m_shortcutError);
    m_service = secondaryLabel({}, shortcutSection);
    shortcutForm->addRow(m_service);
    m_displayNotice = secondaryLabel({}, shortcutSection);
    m_displayNotice->hide();
    shortcutForm->addRow(m_displayNotice);
    m_command = commandBox(m_copyCommand, shortcutSection);
    shortcutForm->addRow(m_command);
    shortcutForm->addRow(secondaryLabel(
        QStringLiteral("In the bubble: Tab then Enter restarts, Esc closes."), shortcutSection));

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

    connect(m_recorder, &ShortcutRecorder::errorChanged, this, &SettingsView::updateShortcutState);
    if (m_shortcut != nullptr) {
        connect(m_shortcut, &GlobalShortcut::stateChanged, this,
                &SettingsView::updateShortcutState);
        connect(m_changeInDesktop, &QPushButton::clicked, m_shortcut, &GlobalShortcut::configure);
    }
    updateShortcutState();
}

bool SettingsView::launchAtLogin() const {
    return m_launchAtLogin->isChecked();
}

QString SettingsView::loginError() const {
    return m_loginError->text();
}

void SettingsView::setDisplayNotice(const QString& notice) {
    showText(m_displayNotice, notice);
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

QString SettingsView::serviceText() const {
    switch (m_shortcut->state()) {
    case GlobalShortcut::State::unavailable:
        return QStringLiteral("Shortcut service: none.");
    case GlobalShortcut::State::pending:
        return QStringLiteral("Shortcut service: %1, waiting for the desktop to answer\u2026")
            .arg(m_shortcut->mechanismName());
    case GlobalShortcut::State::ready:
        break;
    }
    if (m_shortcut->mechanism() != GlobalShortcut::Mechanism::portal) {
        return QStringLiteral("Shortcut service: %1.").arg(m_shortcut->mechanismName());
    }
    const QString assigned =
        m_shortcut->assignedTrigger().isEmpty()
            ? QStringLiteral("The desktop has assigned no keys.")
            : QStringLiteral("The desktop assigned: %1.").arg(m_shortcut->assignedTrigger());
    return QStringLiteral("Shortcut service: %1. %2").arg(m_shortcut->mechanismName(), assigned);
}

void SettingsView::updateShortcutState() {
    QString error = m_recorder->error();
    if (m_shortcut == nullptr) {
        showText(m_shortcutError, error);
        showText(m_service, {});
        return;
    }
    if (error.isEmpty()) {
        error = m_shortcut->problem();
    }
    showText(m_shortcutError, error);
    showText(m_service, serviceText());

    const bool inDesktop = m_shortcut->editing() == GlobalShortcut::Editing::desktopDialog;
    if (inDesktop) {
        m_recorder->stopRecording();
    }
    m_recorder->setVisible(!inDesktop);
    m_recorderHint->setVisible(!inDesktop);
    m_desktopTrigger->setVisible(inDesktop);
    m_desktopTriggerText->setText(m_shortcut->assignedTrigger().isEmpty()
                                      ? QStringLiteral("no keys assigned")
                                      : m_shortcut->assignedTrigger());
    m_command->setVisible(m_shortcut->state() == GlobalShortcut::State::unavailable);
}
