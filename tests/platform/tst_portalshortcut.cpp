#include "platform/portalglobalshortcut.h"
#include "portalstandin.h"
#include "sessionbus.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int waitMs = 10000;
const QString sessionClosed = QStringLiteral(
    "The desktop ended the global shortcut session, so the shortcut no longer works.");
const KeyBinding ctrlAltK{45, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("k")};

using Shortcuts = PortalGlobalShortcut::Shortcuts;

QVariantMap options(const PortalStandIn::Call& call, int index) {
    return qdbus_cast<QVariantMap>(call.arguments.value(index));
}

QString sessionOf(const PortalStandIn::Call& bind) {
    return bind.arguments.value(0).value<QDBusObjectPath>().path();
}

// Makes sure the bus has routed everything `bus` sent so far: its reply comes after them.
void roundTrip(const QDBusConnection& bus) {
    bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
}

} // namespace

// The portal mechanism against a stand-in portal on a private session bus.
class PortalShortcutTest : public QObject {
    Q_OBJECT

public:
    explicit PortalShortcutTest(const SessionBus& bus) : m_sessionBus(bus) {}

private:
    const SessionBus& m_sessionBus;
    QTemporaryDir m_settings;
    std::unique_ptr<PortalStandIn> m_portal;
    std::unique_ptr<ShortcutRegistry> m_registry;
    std::unique_ptr<PortalGlobalShortcut> m_shortcut;

    PortalGlobalShortcut& start() {
        m_shortcut =
            std::make_unique<PortalGlobalShortcut>(m_registry.get(), ShortcutName::toggleBubble());
        return *m_shortcut;
    }

    // The client's unique name on the bus, as the portal saw it.
    QString client() const {
        const auto registers = m_portal->calls(QStringLiteral("Register"));
        return registers.isEmpty() ? QString() : registers.first().sender;
    }

private slots:
    void initTestCase() {
        if (!m_sessionBus.isRunning()) {
            QSKIP(qPrintable(m_sessionBus.problem()));
        }
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    void init() {
        QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide")).clear();
        m_registry = std::make_unique<ShortcutRegistry>();
        m_portal = std::make_unique<PortalStandIn>();
        QVERIFY(m_portal->isRegistered());
    }

    void cleanup() {
        m_shortcut.reset();
        m_portal.reset();
        m_registry.reset();
    }

    void bindsThroughThePortal_data() {
        QTest::addColumn<bool>("offersRegistry");
        QTest::newRow("registry offered") << true;
        // An older portal: Register fails as an unknown method, and the rest goes on.
        QTest::newRow("registry not offered") << false;
    }

    void bindsThroughThePortal() {
        QFETCH(bool, offersRegistry);
        m_portal->offersRegistry = offersRegistry;
        PortalGlobalShortcut& shortcut = start();
        QCOMPARE(shortcut.mechanism(), GlobalShortcut::Mechanism::portal);
        QCOMPARE(shortcut.state(), GlobalShortcut::State::pending);
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
        QCOMPARE(shortcut.problem(), QString());
        QCOMPARE(shortcut.assignedTrigger(), QStringLiteral("Shift+4"));

        // Register comes first on the connection, then the version, the session, the binding.
        QCOMPARE(m_portal->members(client()),
                 (QStringList{"Register", "Get", "CreateSession", "BindShortcuts"}));
        const PortalStandIn::Call registration = m_portal->calls("Register").first();
        QCOMPARE(registration.arguments.value(0).toString(),
                 QStringLiteral("io.keyglide.Keyglide"));
        QCOMPARE(options(registration, 1), QVariantMap());

        const QVariantMap sessionOptions = options(m_portal->calls("CreateSession").first(), 0);
        QVERIFY(!sessionOptions.value("handle_token").toString().isEmpty());
        QVERIFY(!sessionOptions.value("session_handle_token").toString().isEmpty());

        const PortalStandIn::Call bind = m_portal->calls("BindShortcuts").first();
        QCOMPARE(m_portal->openSessions(), QStringList{sessionOf(bind)});
        const Shortcuts shortcuts = qdbus_cast<Shortcuts>(bind.arguments.value(1));
        const QVariantMap expected{{"description", PortalGlobalShortcut::description},
                                   {"preferred_trigger", "SHIFT+4"}};
        QCOMPARE(shortcuts, (Shortcuts{{QStringLiteral("toggleBubble"), expected}}));
        QCOMPARE(bind.arguments.value(2).toString(), QString());
        QVERIFY(!options(bind, 3).value("handle_token").toString().isEmpty());
    }

    void failures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no portal on the bus")
            << "no portal"
            << "The desktop portal is not running, so the desktop cannot give Keyglide a global "
               "shortcut.";
        QTest::newRow("portal without GlobalShortcuts")
            << "no interface"
            << "This desktop's portal offers no global shortcuts.";
        QTest::newRow("session cancelled") << "session 1"
                                           << "The shortcut was cancelled in the desktop's dialog.";
        QTest::newRow("session refused") << "session 2"
                                         << "The desktop refused a global shortcut session.";
        QTest::newRow("bind cancelled") << "bind 1"
                                        << "The shortcut was cancelled in the desktop's dialog.";
        QTest::newRow("bind refused") << "bind 2"
                                      << "The desktop refused the global shortcut.";
    }

    void failures() {
        QFETCH(QString, setup);
        QFETCH(QString, problem);
        if (setup == QLatin1String("no portal")) {
            m_portal.reset();
        } else if (setup == QLatin1String("no interface")) {
            m_portal->offersShortcuts = false;
        } else if (setup.startsWith(QLatin1String("session"))) {
            m_portal->sessionResponse = setup.back().digitValue();
        } else {
            m_portal->bindResponse = setup.back().digitValue();
        }
        PortalGlobalShortcut& shortcut = start();
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::unavailable, waitMs);
        QCOMPARE(shortcut.problem(), problem);
        QCOMPARE(shortcut.assignedTrigger(), QString());
        QCOMPARE(shortcut.editing(), GlobalShortcut::Editing::recorder);
        if (m_portal) {
            // A session the desktop would not bind is not left open.
            QTRY_COMPARE_WITH_TIMEOUT(m_portal->openSessions(), QStringList(), waitMs);
        }
    }

    void activatedToggles() {
        PortalGlobalShortcut& shortcut = start();
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
        const QString session = m_portal->openSessions().first();
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);

        // Another shortcut id, another session, and a peer that is not the portal: all ignored.
        m_portal->activate(session, QStringLiteral("somethingElse"));
        m_portal->activate(session + QStringLiteral("x"), QStringLiteral("toggleBubble"));
        const QString rogueName = QStringLiteral("rogue-peer");
        {
            QDBusConnection rogue =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, rogueName);
            QDBusMessage forged = QDBusMessage::createTargetedSignal(
                client(), QStringLiteral("/org/freedesktop/portal/desktop"),
                PortalGlobalShortcut::interface, QStringLiteral("Activated"));
            forged << QVariant::fromValue(QDBusObjectPath(session))
                   << QStringLiteral("toggleBubble") << qulonglong(1) << QVariantMap();
            QVERIFY(rogue.send(forged));
            roundTrip(rogue);
        }
        QDBusConnection::disconnectFromBus(rogueName);
        m_portal->activate(session, QStringLiteral("toggleBubble"));
        QVERIFY(activated.wait(waitMs));
        QCOMPARE(activated.count(), 1);
        // The portal's clock is not the X server's.
        QCOMPARE(activated.first().first().toUInt(), 0u);

        m_portal->activate(session, QStringLiteral("toggleBubble"));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, waitMs);
    }

    void closedSessionIsReported() {
        PortalGlobalShortcut& shortcut = start();
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
        const QString session = m_portal->openSessions().first();
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);

        m_portal->closeSession(session);
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::unavailable, waitMs);
        QCOMPARE(shortcut.problem(), sessionClosed);
        QCOMPARE(shortcut.assignedTrigger(), QString());

        // Recording a binding again asks for a new session.
        m_registry->setBinding(ShortcutName::toggleBubble(), ctrlAltK);
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
        QCOMPARE(m_portal->calls("CreateSession").size(), 2);
        QCOMPARE(m_portal->openSessions().size(), 1);
        QVERIFY(m_portal->openSessions().first() != session);
        QCOMPARE(activated.count(), 0);
    }

    void bindingChangeBindsAgain() {
        PortalGlobalShortcut& shortcut = start();
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
        const QString first = m_portal->openSessions().first();

        m_portal->triggerDescription = QStringLiteral("Ctrl+Alt+K");
        m_registry->setBinding(ShortcutName::toggleBubble(), ctrlAltK);
        QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls("BindShortcuts").size(), 2, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.assignedTrigger(), QStringLiteral("Ctrl+Alt+K"), waitMs);
        QCOMPARE(shortcut.state(), GlobalShortcut::State::ready);
        const PortalStandIn::Call bind = m_portal->calls("BindShortcuts").last();
        const Shortcuts shortcuts = qdbus_cast<Shortcuts>(bind.arguments.value(1));
        QCOMPARE(shortcuts.first().second.value("preferred_trigger").toString(),
                 QStringLiteral("CTRL+ALT+k"));
        // A session binds once: the old one is closed and a new one carries the new trigger.
        QCOMPARE(m_portal->calls("Close").first().path, first);
        QCOMPARE(m_portal->openSessions(), QStringList{sessionOf(bind)});

        // Cleared: no session, so the desktop fires nothing, and nothing is wrong.
        m_registry->setBinding(ShortcutName::toggleBubble(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(m_portal->openSessions(), QStringList(), waitMs);
        QCOMPARE(shortcut.state(), GlobalShortcut::State::ready);
        QCOMPARE(shortcut.problem(), QString());
        QCOMPARE(shortcut.assignedTrigger(), QString());
        QCOMPARE(m_portal->calls("CreateSession").size(), 2);
    }

    void configure_data() {
        QTest::addColumn<uint>("version");
        QTest::addColumn<GlobalShortcut::Editing>("editing");
        QTest::addColumn<int>("sessions");
        QTest::newRow("version 1 binds again") << 1u << GlobalShortcut::Editing::recorder << 2;
        QTest::newRow("version 2 opens the desktop's dialog")
            << 2u << GlobalShortcut::Editing::desktopDialog << 1;
    }

    void configure() {
        QFETCH(uint, version);
        QFETCH(GlobalShortcut::Editing, editing);
        QFETCH(int, sessions);
        m_portal->version = version;
        PortalGlobalShortcut& shortcut = start();
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
        QCOMPARE(shortcut.version(), version);
        QCOMPARE(shortcut.editing(), editing);
        const QString session = m_portal->openSessions().first();

        shortcut.configure();
        if (version >= 2) {
            QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls("ConfigureShortcuts").size(), 1, waitMs);
            const PortalStandIn::Call call = m_portal->calls("ConfigureShortcuts").first();
            QCOMPARE(call.arguments.value(0).value<QDBusObjectPath>().path(), session);
            QCOMPARE(call.arguments.value(1).toString(), QString());
            // The desktop tells what the user chose in its dialog.
            m_portal->changeShortcuts(session, QStringLiteral("Super+F9"));
            QTRY_COMPARE_WITH_TIMEOUT(shortcut.assignedTrigger(), QStringLiteral("Super+F9"),
                                      waitMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls("BindShortcuts").size(), 2, waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalShortcut::State::ready, waitMs);
            QCOMPARE(m_portal->calls("ConfigureShortcuts").size(), 0);
        }
        QCOMPARE(m_portal->calls("CreateSession").size(), sessions);
        QCOMPARE(shortcut.state(), GlobalShortcut::State::ready);
    }
};

int main(int argc, char* argv[]) {
    SessionBus bus;
    QCoreApplication app(argc, argv);
    PortalShortcutTest test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalshortcut.moc"
