#include "shell/trayicon.h"
#include "x11client.h"
#include "xvfbtestmain.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QSystemTrayIcon>

#include <optional>

namespace {

QPalette desktop(const QColor& window, const QColor& text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

const QPalette light = desktop(QColor(0xf0, 0xf0, 0xf0), QColor(0x20, 0x24, 0x28));
const QPalette dark = desktop(QColor(0x30, 0x30, 0x30), QColor(0xe0, 0xe0, 0xe0));

// The colour of the most opaque pixel of the tray's symbol: the colour it is drawn in.
QColor ink(const TrayIcon& tray) {
    const QImage image =
        tray.icon()->icon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > strongest.alpha()) {
                strongest = pixel;
            }
        }
    }
    strongest.setAlpha(255);
    return strongest;
}

// A system tray of another client that asks for its icons in `foreground`.
class Tray {
public:
    explicit Tray(const QColor& foreground) {
        xcb_connection_t* connection = m_client.connection();
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, m_client.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Foreground, then error, warning and success, 16 bits a channel.
        const auto wide = [](int channel) { return static_cast<uint32_t>(channel * 0x101); };
        const uint32_t colours[12] = {wide(foreground.red()),
                                      wide(foreground.green()),
                                      wide(foreground.blue()),
                                      0xffff,
                                      0,
                                      0,
                                      0xffff,
                                      0xffff,
                                      0,
                                      0,
                                      0xffff,
                                      0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                            m_client.atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32, 12,
                            colours);
        xcb_set_selection_owner(connection, window, m_client.atom("_NET_SYSTEM_TRAY_S0"),
                                XCB_CURRENT_TIME);
        // A round-trip of its own, so the server has seen it all before anyone asks.
        m_client.atom("_NET_SYSTEM_TRAY_S0");
    }

private:
    X11Client m_client;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<QColor>)

// The tray's symbol is drawn so that it shows on the panel: in the colour an X11 tray asks for,
// else dark on a light desktop and white on a dark one, changing with the desktop's palette.
class TrayIconTest : public QObject {
    Q_OBJECT

public:
    explicit TrayIconTest(const XvfbDisplay& display) : m_display(display) {}

private slots:
    void cleanup() { QApplication::setPalette(QPalette()); }

    void symbolColour_data() {
        QTest::addColumn<std::optional<QColor>>("tray");
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("colour");
        const QColor amber(0xff, 0xb0, 0x00);
        QTest::newRow("light desktop")
            << std::optional<QColor>() << light << QColor(0x20, 0x24, 0x28);
        QTest::newRow("dark desktop") << std::optional<QColor>() << dark << QColor(Qt::white);
        QTest::newRow("light desktop whose text is light")
            << std::optional<QColor>() << desktop(Qt::white, QColor(0xd0, 0xd0, 0xd0))
            << QColor(Qt::black);
        QTest::newRow("the tray's colour on a light desktop")
            << std::optional<QColor>(amber) << light << amber;
        QTest::newRow("the tray's colour on a dark desktop")
            << std::optional<QColor>(Qt::black) << dark << QColor(Qt::black);
    }

    void symbolColour() {
        QFETCH(std::optional<QColor>, tray);
        QFETCH(QPalette, palette);
        QFETCH(QColor, colour);
        QCOMPARE(TrayIcon::symbolColour(tray, palette), colour);
    }

    // Without a tray that names a colour, the desktop's palette decides, and a new palette (the
    // desktop switched themes) redraws the symbol.
    void followsTheDesktopPalette() {
        QApplication::setPalette(light);
        TrayIcon tray;
        QCOMPARE(ink(tray), QColor(0x20, 0x24, 0x28));
        QApplication::setPalette(dark);
        QCOMPARE(ink(tray), QColor(Qt::white));
        QApplication::setPalette(light);
        QCOMPARE(ink(tray), QColor(0x20, 0x24, 0x28));
    }

    void followsTheTraysColours_data() {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light panel") << QColor(0x10, 0x20, 0x30) << dark;
        QTest::newRow("dark panel") << QColor(0xf0, 0xe0, 0xd0) << light;
    }

    void followsTheTraysColours() {
        if (!m_display.isRunning()) {
            QSKIP(qPrintable(m_display.problem()));
        }
        QFETCH(QColor, foreground);
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        const Tray panel(foreground);
        TrayIcon tray;
        QCOMPARE(ink(tray), foreground);
    }

private:
    const XvfbDisplay& m_display;
};

KEYGLIDE_XVFB_TEST_MAIN(TrayIconTest)
#include "test_trayicon.moc"
