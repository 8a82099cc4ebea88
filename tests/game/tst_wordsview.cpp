#include "../engine/enginefixture.h"
#include "game/caretview.h"
#include "game/wordsview.h"
#include "ui/theme.h"
#include "ui/typingmetrics.h"
#include "widgetimage.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QVariantAnimation>

#include <limits>

namespace {

constexpr double fontSize = 26;

// Pixels of `image` inside `area` whose colour is near `colour`.
int inkCount(const QImage& image, const QColor& colour, const QRect& area, int tolerance = 12) {
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

// Bounding box of the pixels that differ between two images of the same size.
QRect differenceBox(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y), 24)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

struct Fixture {
    FakeClock clock;
    TypingMetrics metrics{fontSize};
    std::unique_ptr<TypingEngine> engine;
    std::unique_ptr<WordsView> view;

    explicit Fixture(TestMode mode = TestMode::time(30)) {
        engine = makeEngine(mode, basicWords(), clock);
        view = std::make_unique<WordsView>(engine.get(), metrics, clock.function());
    }

    // The rectangle of character cell `column` of line `line`, in view pixels.
    QRect cell(qsizetype line, qsizetype column) const {
        const QPointF origin = view->textOrigin();
        return QRectF(origin.x() + static_cast<double>(column) * metrics.charWidth,
                      static_cast<double>(line) * metrics.lineHeight, metrics.charWidth,
                      metrics.lineHeight)
            .toAlignedRect()
            .adjusted(1, 0, -1, 0);
    }

    // The band of cell rows below the text's baseline, where underlines and descenders sit.
    QRect belowBaseline(qsizetype line, qsizetype from, qsizetype to) const {
        const QFontMetricsF font(metrics.font);
        const double textHeight = font.ascent() + font.descent();
        const double baseline = static_cast<double>(line) * metrics.lineHeight +
                                (metrics.lineHeight - textHeight) / 2 + font.ascent();
        const QRect first = cell(line, from);
        const QRect last = cell(line, to);
        return QRect(QPoint(first.left(), qRound(baseline) + 1),
                     QPoint(last.right(), qRound((line + 1) * metrics.lineHeight) - 1));
    }

    QImage render() { return renderWidget(*view, Qt::black); }

    // Brings the caret's slide to its end.
    void settleCaret() const {
        for (auto* animation : view->caretView()->findChildren<QVariantAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                animation->setCurrentTime(animation->duration());
            }
        }
    }

    // The visible lines drawn without the caret, each as one text layout of the whole line.
    QImage drawnAsWholeLines(qreal dpr) const {
        QImage image((QSizeF(view->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const DisplayLines& lines = engine->visibleLines();
        for (qsizetype slot = 0; slot < lines.size(); ++slot) {
            const LaidOutLine::StyledText styled = LaidOutLine::styled(lines[slot]);
            QTextLayout layout(styled.text, metrics.font);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.setFormats(styled.formats);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(std::numeric_limits<int>::max() / 4.0);
            line.setPosition(QPointF(0, (metrics.lineHeight - line.height()) / 2));
            layout.endLayout();
            layout.draw(&painter, view->textOrigin() +
                                      QPointF(0, static_cast<double>(slot) * metrics.lineHeight));
        }
        return image;
    }
};

// Collects the regions a widget and its children paint, in the widget's coordinates.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) : m_widget(widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }
    QRegion take() { return std::exchange(m_painted, QRegion()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            m_painted |= static_cast<QPaintEvent*>(event)->region().translated(
                widget->mapTo(m_widget, QPoint()));
        }
        return false;
    }

private:
    QWidget* m_widget;
    QRegion m_painted;
};

// Where two images of the same size differ: the number of pixels and the first one.
QString difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return QStringLiteral("sizes differ");
    }
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) {
                first = {x, y};
            }
        }
    }
    return count == 0 ? QString()
                      : QStringLiteral("%1 pixels differ, first at %2,%3")
                            .arg(count)
                            .arg(first.x())
                            .arg(first.y());
}

} // namespace

class WordsViewTest : public QObject {
    Q_OBJECT

private slots:
    void alwaysThreeLineSlots() {
        // A words test of 3 words fits on one line; the view still holds three line heights.
        Fixture f(TestMode::words(10));
        QCOMPARE(f.engine->visibleLines().size(), 1);
        QCOMPARE(f.view->height(), qRound(3 * f.metrics.lineHeight));
        QCOMPARE(f.view->width(), qCeil(47 * f.metrics.charWidth) + 2 * f.view->margin());
        const QImage image = f.render();
        QVERIFY(inkCount(image, Theme::sub, f.cell(0, 0).united(f.cell(0, 2))) > 0);
        const QRect lowerSlots(0, qRound(f.metrics.lineHeight) + 1, image.width(),
                               image.height() - qRound(f.metrics.lineHeight) - 1);
        QCOMPARE(inkCount(image, Theme::sub, lowerSlots, 40), 0);

        Fixture full;
        QCOMPARE(full.engine->visibleLines().size(), 3);
        QCOMPARE(full.view->height(), f.view->height());
    }

    void followsTheColumnWidth() {
        Fixture f;
        f.engine->setCharsPerLine(30);
        QCOMPARE(f.view->width(), qCeil(30 * f.metrics.charWidth) + 2 * f.view->margin());
    }

    void styledLine() {
        DisplayWord first{0,
                          {{"t", LetterState::correct},
                           {"h", LetterState::correct},
                           {"e", LetterState::incorrect}},
                          true};
        DisplayWord second{
            1,
            {{"b", LetterState::untyped}, {"e", LetterState::untyped}, {"x", LetterState::extra}},
            false};
        const LaidOutLine::StyledText line = LaidOutLine::styled({first, second});
        QCOMPARE(line.text, QStringLiteral("the bex"));
        QList<std::tuple<int, int, QColor>> runs;
        int underlined = 0;
        for (const auto& range : line.formats) {
            if (range.format.fontUnderline()) {
                ++underlined;
                QCOMPARE(range.start, 0);
                QCOMPARE(range.length, 3); // the word, not the blank after it
                QCOMPARE(range.format.underlineColor(), QColor(Theme::error));
            } else {
                runs.append({range.start, range.length, range.format.foreground().color()});
            }
        }
        QCOMPARE(underlined, 1);
        QCOMPARE(runs, (QList<std::tuple<int, int, QColor>>{{0, 2, Theme::main},
                                                            {2, 1, Theme::error},
                                                            {4, 2, Theme::sub},
                                                            {6, 1, Theme::errorExtra}}));
    }

    void lettersInTheirColours() {
        Fixture f;
        // "the": t and h right, x typed for e; then "bee" for "be": one extra letter.
        typeKeys(*f.engine, "thx bee");
        const QImage image = f.render();
        QVERIFY(inkCount(image, Theme::main, f.cell(0, 0)) > 0);
        QVERIFY(inkCount(image, Theme::main, f.cell(0, 1)) > 0);
        // The wrong letter shows the expected "e", in the error colour, and nothing pink.
        QVERIFY(inkCount(image, Theme::error, f.cell(0, 2)) > 0);
        QCOMPARE(inkCount(image, Theme::main, f.cell(0, 2), 40), 0);
        QVERIFY(inkCount(image, Theme::main, f.cell(0, 4)) > 0);
        QVERIFY(inkCount(image, Theme::errorExtra, f.cell(0, 6)) > 0);
        // Untyped letters further on are grey.
        QVERIFY(inkCount(image, Theme::sub, f.cell(0, 8)) > 0);
    }

    void wrongWordUnderlinedOnlyOncePassed() {
        Fixture f;
        typeKeys(*f.engine, "thx");
        QCOMPARE(inkCount(f.render(), Theme::error, f.belowBaseline(0, 0, 1), 16), 0);
        typeKeys(*f.engine, " ");
        const QImage passed = f.render();
        QVERIFY(inkCount(passed, Theme::error, f.belowBaseline(0, 0, 1), 16) > 0);
        // The next word is not underlined.
        QCOMPARE(inkCount(passed, Theme::error, f.belowBaseline(0, 4, 5), 16), 0);
    }

    void caretPosition_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qsizetype>("line");
        QTest::addColumn<qsizetype>("column");
        QTest::newRow("start") << "" << qsizetype(0) << qsizetype(0);
        QTest::newRow("inside a word") << "th" << qsizetype(0) << qsizetype(2);
        QTest::newRow("after a blank") << "the " << qsizetype(0) << qsizetype(4);
        QTest::newRow("extra letters") << "thee" << qsizetype(0) << qsizetype(4);
    }
    void caretPosition() {
        QFETCH(QString, typed);
        QFETCH(qsizetype, line);
        QFETCH(qsizetype, column);
        Fixture f;
        typeKeys(*f.engine, typed);
        QCOMPARE(f.engine->caret(), (CaretPosition{line, column}));
        CaretView* caret = f.view->caretView();
        // Settle the slide.
        for (auto* animation : caret->findChildren<QVariantAnimation*>()) {
            animation->setCurrentTime(animation->duration());
        }
        const QPointF expected(static_cast<double>(column) * f.metrics.charWidth -
                                   f.metrics.caretWidth / 2,
                               static_cast<double>(line) * f.metrics.lineHeight +
                                   (f.metrics.lineHeight - f.metrics.caretHeight) / 2);
        QCOMPARE(f.view->caretOffset(f.engine->caret()), expected);
        QCOMPARE(caret->barRect(), QRectF(f.view->textOrigin() + expected,
                                          QSizeF(f.metrics.caretWidth, f.metrics.caretHeight)));

        // What is drawn: a pink bar centred on the cell boundary, centred in its line (found as
        // the pixels that change when the caret is hidden).
        const QImage image = f.render();
        caret->hide();
        const QImage without = f.render();
        caret->show();
        const double boundary = f.view->textOrigin().x() + column * f.metrics.charWidth;
        const QRect bar = differenceBox(image, without);
        QVERIFY(near(image.pixelColor(bar.center()), Theme::main, 8));
        QVERIFY(!bar.isEmpty());
        QVERIFY2(std::abs((bar.left() + bar.right() + 1) / 2.0 - boundary) <= 1.0,
                 qPrintable(QStringLiteral("bar %1..%2, boundary %3")
                                .arg(bar.left())
                                .arg(bar.right())
                                .arg(boundary)));
        QVERIFY(std::abs(bar.height() - f.metrics.caretHeight) <= 2);
        QVERIFY(std::abs((bar.top() + bar.bottom() + 1) / 2.0 -
                         (line + 0.5) * f.metrics.lineHeight) <= 1.0);
    }

    void caretOnALowerLine() {
        Fixture f;
        // Fill the first line (47 cells) so the caret wraps to line 1.
        while (f.engine->caret().line == 0) {
            typeKeys(*f.engine, f.engine->words()[f.engine->currentIndex()] + " ");
        }
        const CaretPosition caret = f.engine->caret();
        QCOMPARE(caret.line, 1);
        QCOMPARE(
            f.view->caretView()->targetPosition(),
            f.view->textOrigin() +
                QPointF(static_cast<double>(caret.column) * f.metrics.charWidth -
                            f.metrics.caretWidth / 2,
                        f.metrics.lineHeight + (f.metrics.lineHeight - f.metrics.caretHeight) / 2));
    }

    void caretJumpsBackAfterReset() {
        Fixture f;
        f.view->show();
        typeKeys(*f.engine, "the b");
        CaretView* caret = f.view->caretView();
        QVERIFY(caret->targetPosition() != caret->barPosition()); // sliding
        f.engine->reset();
        QCOMPARE(caret->barPosition(), f.view->textOrigin() + f.view->caretOffset({0, 0}));
        QCOMPARE(caret->targetPosition(), caret->barPosition());
    }

    void caretHiddenOnceFinished() {
        Fixture f(TestMode::words(10));
        f.view->show();
        QVERIFY(f.view->caretView()->isVisible());
        for (int i = 0; i < 10; ++i) {
            typeKeys(*f.engine, f.engine->words()[f.engine->currentIndex()] + " ");
        }
        QCOMPARE(f.engine->phase(), TestPhase::finished);
        QVERIFY(!f.view->caretView()->isVisible());
        QVERIFY(!f.view->caretView()->isFrameClockRunning());
    }

    // Every state along a script of keys: the view draws what one layout per line draws, and
    // repainting only the region the view asks for gives the same pixels as painting it all.
    void keysRepaintExactly_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("letters, mistakes, extra letters") << "thx<e bx <<eeee<<< oof<< andxyz a";
        QTest::newRow("word deletion and returning") << "thx bx ^^^<e of";
        QTest::newRow("letters outside the font's shapes") << "theé漢 béé<<e";
        QTest::newRow("right-to-left letters") << "theבדה<<x< bדה<<e";
        QTest::newRow("lines scrolling") << QString("the be of and a to in ").repeated(5);
    }
    void keysRepaintExactly() {
        QFETCH(QString, script);
        // In a window of its own, as in the program (the window outlives the view).
        QWidget window;
        Fixture f;
        window.resize(f.view->size());
        f.view->setParent(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        f.view->setActive(true);
        QCoreApplication::processEvents();
        PaintRecorder recorder(f.view.get());
        QList<QImage> partial{f.render(), renderWidget(*f.view, Qt::black, 2)};
        for (qsizetype i = 0; i < script.size(); ++i) {
            recorder.take(); // rendering below sends paint events too
            play(*f.engine, script.mid(i, 1));
            f.settleCaret();
            QCoreApplication::processEvents();
            const QRegion painted = recorder.take();
            for (QImage& image : partial) {
                const qreal dpr = image.devicePixelRatio();
                {
                    QPainter clear(&image);
                    clear.setClipRegion(painted);
                    clear.fillRect(f.view->rect(), Qt::black);
                }
                // The region's corner lands on the target offset.
                f.view->render(&image, painted.boundingRect().topLeft(), painted,
                               QWidget::DrawChildren);
                const QString step =
                    QStringLiteral("after \"%1\" at ratio %2").arg(script.left(i + 1)).arg(dpr);
                const QString partly = difference(image, renderWidget(*f.view, Qt::black, dpr));
                QVERIFY2(partly.isEmpty(), qPrintable(step + ": " + partly));
                f.view->caretView()->hide();
                const QString whole =
                    difference(renderWidget(*f.view, Qt::black, dpr), f.drawnAsWholeLines(dpr));
                f.view->caretView()->show();
                QVERIFY2(whole.isEmpty(), qPrintable(step + ", as whole lines: " + whole));
            }
        }
    }

    void blinkOpacity_data() {
        QTest::addColumn<double>("now");
        QTest::addColumn<TestPhase>("phase");
        QTest::addColumn<double>("lastKeystroke");
        QTest::addColumn<double>("opacity");
        QTest::newRow("just typed") << 10.0 << TestPhase::running << 10.0 << 1.0;
        QTest::newRow("typing pause under a second") << 10.9 << TestPhase::running << 10.0 << 1.0;
        QTest::newRow("pause of a second") << 11.0 << TestPhase::running << 10.0 << 1.0;
        QTest::newRow("half a period later") << 11.5 << TestPhase::running << 10.0 << 0.0;
        QTest::newRow("quarter period") << 11.25 << TestPhase::running << 10.0 << 0.5;
        QTest::newRow("idle follows the clock") << 7.5 << TestPhase::idle << 0.0 << 0.0;
        QTest::newRow("idle whole second") << 7.0 << TestPhase::idle << 6.9 << 1.0;
    }
    void blinkOpacity() {
        QFETCH(double, now);
        QFETCH(TestPhase, phase);
        QFETCH(double, lastKeystroke);
        QFETCH(double, opacity);
        QVERIFY(std::abs(CaretView::opacityAt(now, phase, lastKeystroke) - opacity) < 1e-9);
    }

    void blinkDrawnAndPausedWhileInactive() {
        Fixture f;
        f.view->show();
        CaretView* caret = f.view->caretView();
        QVERIFY(!caret->isFrameClockRunning());
        f.view->setActive(true);
        QVERIFY(caret->isFrameClockRunning());

        f.clock.now = 200.5; // idle: half a period, the caret is dark
        caret->advanceFrame();
        QVERIFY(caret->opacity() < 0.01);
        const QRect band = caret->geometry();
        QCOMPARE(inkCount(f.render(), Theme::main, band, 60), 0);
        f.clock.now = 201.0;
        caret->advanceFrame();
        QCOMPARE(caret->opacity(), 1.0);
        QVERIFY(inkCount(f.render(), Theme::main, band, 60) > 0);

        f.view->setActive(false);
        QVERIFY(!caret->isFrameClockRunning());
        f.view->setActive(true);
        QVERIFY(caret->isFrameClockRunning());
        f.view->hide();
        QVERIFY(!caret->isFrameClockRunning());
    }
};

QTEST_MAIN(WordsViewTest)
#include "tst_wordsview.moc"
