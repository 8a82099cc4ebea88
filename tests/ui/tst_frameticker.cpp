#include "ui/frameticker.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

class FrameTickerTest : public QObject {
    Q_OBJECT

private slots:
    // Everything listening is called in the same tick, so its repaints meet in one frame.
    void listenersTickTogether() {
        FrameTicker& ticker = FrameTicker::shared();
        QObject caret;
        QObject glow;
        int caretTicks = 0;
        int glowTicks = 0;
        int apart = 0;
        ticker.start(&caret, [&] { ++caretTicks; });
        ticker.start(&glow, [&] {
            ++glowTicks;
            apart += glowTicks != caretTicks ? 1 : 0;
        });
        QVERIFY(ticker.isTicking(&caret));
        QVERIFY(ticker.isTicking(&glow));
        QTRY_VERIFY(glowTicks >= 3);
        QCOMPARE(apart, 0);
        QCOMPARE(caretTicks, glowTicks);

        // Starting again replaces the first call rather than adding a second.
        int again = 0;
        ticker.start(&caret, [&] { ++again; });
        const int before = caretTicks;
        QTRY_VERIFY(again >= 2);
        QCOMPARE(caretTicks, before);

        ticker.stop(&caret);
        ticker.stop(&glow);
        QVERIFY(!ticker.isTicking(&caret));
        QVERIFY(!ticker.isRunning());
    }

    // An owner that ends without stopping is dropped; the clock stops with the last one.
    void endedOwnersStopTheClock() {
        FrameTicker& ticker = FrameTicker::shared();
        auto owner = std::make_unique<QObject>();
        int ticks = 0;
        ticker.start(owner.get(), [&] { ++ticks; });
        QTRY_VERIFY(ticks >= 1);
        owner.reset();
        QTRY_VERIFY(!ticker.isRunning());
    }
};

QTEST_GUILESS_MAIN(FrameTickerTest)
#include "tst_frameticker.moc"
