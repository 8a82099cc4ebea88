#include "bench/support/offscreenscreens.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

// Clears the part of the window's image about to be repainted, as the program's backing store
// on X11 does for a window with alpha before every repaint; this platform leaves it as it was.
class RepaintClearing : public QObject {
public:
    RepaintClearing(QWidget& window, QImage& image) : QObject(&window), m_image(image) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QPainter painter(&m_image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                painter.fillRect(rect, Qt::transparent);
            }
        }
        return false;
    }

private:
    QImage& m_image;
};

} // namespace

OffscreenScreens::OffscreenScreens() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform == "offscreen") && m_settings.open()) {
        m_settings.write(R"({"screens": [
            {"name": "ratio1", "x": 0, "y": 0, "width": 1920, "height": 1080, "dpr": 1},
            {"name": "ratio2", "x": 1920, "y": 0, "width": 1920, "height": 1080, "dpr": 2}]})");
        m_settings.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + m_settings.fileName().toLocal8Bit());
    }
}

QScreen* OffscreenScreens::withRatio(double devicePixelRatio) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == devicePixelRatio) {
            return screen;
        }
    }
    return nullptr;
}

void OffscreenScreens::showTranslucent(QWidget& window, QScreen* screen) {
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setScreen(screen);
    window.move(screen->geometry().topLeft());
    window.show();
    QCoreApplication::processEvents();
    // This platform gives every window an opaque image of one pixel per point whatever the
    // screen's ratio, and never clears it. The program's translucent window has an image with
    // alpha at the screen's ratio, cleared where it is about to be repainted: so is this one.
    QPaintDevice* device = window.backingStore()->paintDevice();
    if (device != nullptr && device->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(device);
        const double ratio = screen->devicePixelRatio();
        *image =
            QImage((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(ratio);
        image->fill(Qt::transparent);
        new RepaintClearing(window, *image);
        window.update();
    }
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

const QImage* OffscreenScreens::image(QWidget& window) {
    QPaintDevice* device =
        window.backingStore() != nullptr ? window.backingStore()->paintDevice() : nullptr;
    return device != nullptr && device->devType() == QInternal::Image
               ? static_cast<const QImage*>(device)
               : nullptr;
}

void OffscreenScreens::repaintMarked(QWidget& window) {
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
}
