#include "platform/displaybackend.h"
#include "xvfbdisplay.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// What the variables of a session name; a null value leaves the variable unset.
struct Session {
    QByteArray platform;
    QByteArray sessionType;
    QByteArray waylandDisplay;
    QByteArray display;
};

void set(const char* name, const QByteArray& value) {
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

} // namespace

// The platform choice against a real X server (Xvfb) for a display that answers, a display
// number nobody serves for one that does not, and a runtime folder with or without a Wayland
// socket in it.
class TestDisplayBackend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_xvfb = std::make_unique<XvfbDisplay>();
        if (!m_xvfb->isRunning()) {
            QSKIP(qPrintable(m_xvfb->problem()));
        }
        m_liveDisplay = qgetenv("DISPLAY");
        QVERIFY(m_runtime.isValid());
        QFile socket(QDir(m_runtime.path()).filePath(QStringLiteral("wayland-test")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }

    void choose_data() {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("hasDisplay");

        const QByteArray unset;
        const QByteArray wayland("wayland");
        const QByteArray socket("wayland-test");
        const QStringList none;
        QTest::newRow("X11 session: left to Qt")
            << unset << QByteArray("x11") << unset << "live" << none << unset << "" << true;
        QTest::newRow("X11 session without a display")
            << unset << QByteArray("tty") << unset << "" << none << unset << "" << false;
        QTest::newRow("Wayland session with XWayland")
            << unset << wayland << socket << "live" << none << QByteArray("xcb") << "" << true;
        QTest::newRow("WAYLAND_DISPLAY alone, with XWayland")
            << unset << unset << socket << "live" << none << QByteArray("xcb") << "" << true;
        QTest::newRow("session type alone, with XWayland")
            << unset << wayland << unset << "live" << none << QByteArray("xcb") << "" << true;
        QTest::newRow("XWayland named by -display")
            << unset << wayland << socket << "" << QStringList{"-display", "live"}
            << QByteArray("xcb") << "" << true;
        QTest::newRow("X display that does not answer")
            << unset << wayland << socket << "dead" << none << unset << "XWayland is not" << true;
        QTest::newRow("no X display")
            << unset << wayland << socket << "" << none << unset << "XWayland is not" << true;
        QTest::newRow("no X display, no Wayland socket")
            << unset << wayland << QByteArray("wayland-gone") << "" << none << unset
            << "XWayland is not" << false;
        QTest::newRow("user chose wayland")
            << wayland << wayland << socket << "live" << none << wayland << "as chosen" << true;
        QTest::newRow("user chose wayland first, with a fallback")
            << QByteArray("wayland;xcb") << wayland << socket << "live" << none
            << QByteArray("wayland;xcb") << "as chosen" << true;
        QTest::newRow("user chose xcb") << QByteArray("xcb") << wayland << socket << "live" << none
                                        << QByteArray("xcb") << "" << true;
        QTest::newRow("user chose wayland with -platform")
            << unset << wayland << socket << "live" << QStringList{"-platform", "wayland"} << unset
            << "as chosen" << true;
        QTest::newRow("user chose xcb with --platform, no X display")
            << unset << wayland << socket << "" << QStringList{"--platform", "xcb"} << unset << ""
            << false;
        QTest::newRow("-platform over QT_QPA_PLATFORM")
            << QByteArray("xcb") << wayland << socket << "live"
            << QStringList{"-platform", "wayland-egl"} << QByteArray("xcb") << "as chosen" << true;
        QTest::newRow("offscreen needs no display")
            << QByteArray("offscreen") << unset << unset << "" << none << QByteArray("offscreen")
            << "" << true;
    }

    void choose() {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, chosen);
        QFETCH(QString, notice);
        QFETCH(bool, hasDisplay);

        set("QT_QPA_PLATFORM", platform);
        set("XDG_SESSION_TYPE", sessionType);
        set("WAYLAND_DISPLAY", waylandDisplay);
        set("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        set("DISPLAY", displayName(display));
        std::vector<QByteArray> storage{QByteArrayLiteral("keyglide")};
        for (const QString& argument : arguments) {
            storage.push_back(argument == QLatin1String("live") ? displayName(argument)
                                                                : argument.toLocal8Bit());
        }
        std::vector<const char*> argv;
        for (const QByteArray& argument : storage) {
            argv.push_back(argument.constData());
        }

        DisplayBackend::choose(static_cast<int>(argv.size()), argv.data());
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), chosen);
        QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !chosen.isNull());
        if (notice.isEmpty()) {
            QCOMPARE(DisplayBackend::notice(), QString());
        } else {
            QVERIFY2(DisplayBackend::notice().contains(notice),
                     qPrintable(DisplayBackend::notice()));
            QVERIFY(DisplayBackend::notice().contains(QLatin1String("top centre")));
            QVERIFY(!DisplayBackend::notice().contains(QLatin1Char('\n')));
        }
        QCOMPARE(DisplayBackend::hasDisplay(), hasDisplay);
    }

private:
    QByteArray displayName(const QString& kind) const {
        if (kind == QLatin1String("live")) {
            return m_liveDisplay;
        }
        // A display number no server here listens on.
        return kind == QLatin1String("dead") ? QByteArrayLiteral(":9731") : QByteArray();
    }

    std::unique_ptr<XvfbDisplay> m_xvfb;
    QByteArray m_liveDisplay;
    QTemporaryDir m_runtime;
};

QTEST_GUILESS_MAIN(TestDisplayBackend)
#include "tst_displaybackend.moc"
