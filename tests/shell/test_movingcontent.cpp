#include "shell/contenteffect.h"
#include "shell/hugepageimage.h"
#include "shell/motionpicture.h"
#include "shell/notchshape.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>

namespace {

const QSize contentSize(420, 180);

QPainterPath outline() {
    return NotchShape{16, 38, true, 0}.path(QRectF(QPointF(), contentSize));
}

// The content as Qt's own source picture draws it: faded and scaled about its top centre through
// the outline, from the picture the effect source makes of it.
class SourcePictureEffect : public QGraphicsEffect {
public:
    SourcePictureEffect(double opacity, double scale, QObject* parent)
        : QGraphicsEffect(parent), m_opacity(opacity), m_scale(scale) {}

protected:
    void draw(QPainter* painter) override {
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setClipPath(outline(), Qt::IntersectClip);
        painter->setOpacity(m_opacity);
        const QPointF anchor(bounds.center().x(), bounds.top());
        painter->translate(anchor);
        painter->scale(m_scale, m_scale);
        painter->translate(-anchor);
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_opacity;
    double m_scale;
};

// Content whose parts overlap, with text to the very edges, in a window as the bubble holds it.
struct Content {
    explicit Content(const QString& text) {
        window.resize(contentSize + QSize(30, 20));
        widget = new QWidget(&window);
        // Off the device's pixel grid at ratio 1: the picture must still sit where the content
        // does.
        widget->setGeometry(QRect(QPoint(13, 7), contentSize));
        auto* label = new QLabel(text, widget);
        label->setObjectName(QStringLiteral("text"));
        label->setGeometry(QRect(QPoint(), contentSize));
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setStyleSheet(QStringLiteral("color: white; font-size: 22px;"));
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(200, 40, 30, 180));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        window.show();
    }
    void setEffect(QGraphicsEffect* effect) { widget->setGraphicsEffect(effect); }
    void setText(const QString& text) {
        widget->findChild<QLabel*>(QStringLiteral("text"))->setText(text);
    }
    QImage drawn(double dpr) {
        QImage image((QSizeF(window.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(20, 30, 50, 230));
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QWidget window;
    QWidget* widget;
};

} // namespace

class TestMovingContent : public QObject {
    Q_OBJECT

private slots:
    // Moving (faded, scaled), the content draws as from the source's own picture, and shows what
    // it holds at the moment it is drawn.
    void movingContentDrawsAsTheSourcePicture_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("scale");
        QTest::newRow("fading") << 1.0 << 0.45 << 1.0;
        QTest::newRow("fading and scaled") << 1.0 << 0.8 << 0.93;
        QTest::newRow("fading and scaled, dpr 2") << 2.0 << 0.8 << 0.93;
        QTest::newRow("scaled, dpr 2") << 2.0 << 1.0 << 0.97;
    }
    void movingContentDrawsAsTheSourcePicture() {
        QFETCH(double, dpr);
        QFETCH(double, opacity);
        QFETCH(double, scale);
        Content ours(QStringLiteral("typed so far"));
        auto* effect = new ContentEffect(ours.widget);
        effect->setClip(outline());
        effect->setAppearance(opacity, 0, scale);
        ours.setEffect(effect);
        // Something is drawn, and not as without the effect.
        const QImage drawn = ours.drawn(dpr);
        QVERIFY(drawn != Content(QStringLiteral("typed so far")).drawn(dpr));
        QCOMPARE_NE(drawn.pixel(drawn.rect().center()), Content(QString()).drawn(dpr).pixel(0, 0));

        const auto expected = [&](const QString& text) {
            Content qts(text);
            qts.setEffect(new SourcePictureEffect(opacity, scale, qts.widget));
            return qts.drawn(dpr);
        };
        QCOMPARE(ours.drawn(dpr), expected(QStringLiteral("typed so far")));
        ours.setText(QStringLiteral("more"));
        QCOMPARE(ours.drawn(dpr), expected(QStringLiteral("more")));
        // Let go and drawn again.
        effect->releaseMemory();
        QCOMPARE(ours.drawn(dpr), expected(QStringLiteral("more")));
    }

    // Blurred, the content is drawn small; a smaller picture in the memory a larger one left (a
    // closing bubble blurs more on every frame) draws as in memory of its own.
    void blurredContentDrawsAsInFreshMemory() {
        Content kept(QStringLiteral("typed so far"));
        auto* effect = new ContentEffect(kept.widget);
        effect->setClip(outline());
        kept.setEffect(effect);
        effect->setAppearance(0.7, 3, 0.95);
        const QImage lessBlurred = kept.drawn(2);
        effect->setAppearance(0.5, 9, 0.9);

        Content fresh(QStringLiteral("typed so far"));
        auto* freshEffect = new ContentEffect(fresh.widget);
        freshEffect->setClip(outline());
        freshEffect->setAppearance(0.5, 9, 0.9);
        fresh.setEffect(freshEffect);
        const QImage moreBlurred = fresh.drawn(2);
        QVERIFY(moreBlurred != lessBlurred);
        QCOMPARE(kept.drawn(2), moreBlurred);
    }

    void motionPictureIsClearedAndSized_data() {
        QTest::addColumn<QSize>("large");
        QTest::addRow("from the allocator") << QSize(80, 60);
        // Over a mebibyte: mapped on its own.
        QTest::addRow("mapped") << QSize(1100, 700);
    }
    void motionPictureIsClearedAndSized() {
        QFETCH(QSize, large);
        MotionPicture picture;
        QImage& first = picture.cleared(large, 2);
        QCOMPARE(first.size(), large);
        QCOMPARE(first.pixel(large.width() - 1, large.height() - 1), 0u);
        first.fill(Qt::red);
        const uchar* memory = first.constBits();

        const QImage& small = picture.cleared(QSize(30, 50), 2);
        QCOMPARE(small.size(), QSize(30, 50));
        QCOMPARE(small.devicePixelRatio(), 2.0);
        // The same memory, none of the earlier drawing left in it.
        QCOMPARE(small.constBits(), memory);
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                QCOMPARE(small.pixel(x, y), 0u);
            }
        }
        // Grown, and still transparent where nothing was drawn.
        const QSize grown = large + QSize(40, 10);
        QImage& larger = picture.cleared(grown, 1);
        QCOMPARE(larger.size(), grown);
        QCOMPARE(larger.pixel(grown.width() - 1, grown.height() - 1), 0u);
        QCOMPARE(larger.pixel(0, 0), 0u);
        larger.fill(Qt::blue);
        QCOMPARE(picture.picture().pixelColor(grown.width() - 1, 0), QColor(Qt::blue));

        QVERIFY(picture.cleared(QSize(), 1).isNull());
        picture.release();
        QVERIFY(picture.picture().isNull());
        QCOMPARE(picture.cleared(QSize(20, 10), 1).pixel(19, 9), 0u);
    }

    // Memory mapped for a picture holds only the pages a drawing wrote to: clearing it for the
    // next one leaves nothing of the earlier drawings wherever they fell, in a picture of the
    // same size, a narrower one (its rows apart in the memory) or a larger one again.
    void motionPictureClearsEveryEarlierDrawing_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("drawnAt");
        // Several huge pages' worth, mapped fresh on the drawing thread.
        const QSize mapped(1640, 780);
        QTest::addRow("first pixel") << mapped << QPoint(0, 0);
        QTest::addRow("middle") << mapped << QPoint(820, 390);
        QTest::addRow("last pixel") << mapped << QPoint(1639, 779);
        QTest::addRow("from the allocator") << QSize(80, 60) << QPoint(79, 59);
    }
    void motionPictureClearsEveryEarlierDrawing() {
        QFETCH(QSize, size);
        QFETCH(QPoint, drawnAt);
        const auto transparent = [](const QSize& pixels) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(2);
            return image;
        };
        MotionPicture picture;
        QImage& first = picture.cleared(size, 2);
        first.setPixel(drawnAt, qRgba(255, 0, 0, 255));
        // Laid on, as a frame lays its picture on: every page read, only one written.
        QImage onto(size, QImage::Format_ARGB32_Premultiplied);
        onto.fill(Qt::white);
        QPainter(&onto).drawImage(QPoint(), first);
        QImage& same = picture.cleared(size, 2);
        QCOMPARE(same, transparent(size));
        same.setPixel(drawnAt, qRgba(0, 0, 255, 255));
        same.setPixel(size.width() / 3, size.height() - 1, qRgba(0, 255, 0, 255));

        const QSize narrower(size.width() / 2, size.height());
        QImage& narrow = picture.cleared(narrower, 2);
        QCOMPARE(narrow, transparent(narrower));
        narrow.setPixel(narrower.width() - 1, narrower.height() / 2, qRgba(255, 255, 0, 255));
        QCOMPARE(picture.cleared(size, 2), transparent(size));

        const QSize larger = size + QSize(16, 8);
        picture.cleared(size, 2).setPixel(drawnAt, qRgba(255, 0, 255, 255));
        QCOMPARE(picture.cleared(larger, 2), transparent(larger));
    }

    // Memory made ready on a worker is what the next picture that needs more is drawn in:
    // transparent, of the size asked for, and let go with the picture or unused when forgotten.
    void preparedMemoryServesTheNextPicture() {
        MotionPicture picture;
        const QSize size(1100, 700);
        picture.prepare(size);
        // The worker's memory, once it is there, is taken instead of memory of its own.
        QImage* drawn = nullptr;
        for (int attempt = 0; attempt < 200; ++attempt) {
            drawn = &picture.cleared(QSize(900, 500), 2);
            if (drawn->bytesPerLine() == qsizetype{size.width()} * 4) {
                break;
            }
            picture.release();
            QTest::qWait(5);
        }
        QCOMPARE(drawn->bytesPerLine(), size.width() * 4);
        QCOMPARE(drawn->size(), QSize(900, 500));
        QCOMPARE(drawn->devicePixelRatio(), 2.0);
        for (const QPoint at : {QPoint(0, 0), QPoint(899, 499), QPoint(450, 250)}) {
            QCOMPARE(drawn->pixel(at), 0u);
        }
        drawn->fill(Qt::red);
        // Taken once: the memory is the picture's now, cleared for the next drawing.
        QCOMPARE(picture.cleared(QSize(1000, 600), 1).pixel(999, 599), 0u);
        QCOMPARE(picture.picture().bytesPerLine(), size.width() * 4);
        // Asked for and forgotten, it serves nothing; nor does memory smaller than needed.
        picture.release();
        picture.prepare(QSize(400, 300));
        picture.forgetPrepared();
        QCOMPARE(picture.cleared(QSize(800, 600), 1).bytesPerLine(), 800 * 4);
        picture.release();
        picture.prepare(QSize(400, 300));
        QTest::qWait(50);
        QCOMPARE(picture.cleared(QSize(800, 600), 1).bytesPerLine(), 800 * 4);
    }

    // A mapped image behaves as any other: shared on copy, detached on write, drawn on.
    void hugePageImageIsAnOrdinaryImage() {
        QImage image = hugePageImage(QSize(1024, 600), 2);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.pixel(1023, 599), 0u);
        const QImage copy = image;
        {
            QPainter painter(&image);
            painter.fillRect(QRectF(0, 0, 10, 10), Qt::green);
        }
        QCOMPARE(image.pixelColor(19, 19), QColor(Qt::green));
        QCOMPARE(copy.pixel(19, 19), 0u);
        QVERIFY(hugePageImage(QSize(), 1).isNull());
    }
};

QTEST_MAIN(TestMovingContent)
#include "test_movingcontent.moc"
