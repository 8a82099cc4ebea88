#include "shell/notchpanel.h"

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

namespace {

// Covers the panel and notes the parts of it repainted.
class Ground : public QWidget {
public:
    using QWidget::QWidget;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override { painted += event->region(); }
};

// Takes focus and shows none of it, as the bubble's screens do.
class Screen : public QWidget {
public:
    explicit Screen(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void focusInEvent(QFocusEvent* /*event*/) override {}
    void focusOutEvent(QFocusEvent* /*event*/) override {}
};

} // namespace

class TestNotchPanel : public QObject {
    Q_OBJECT

private slots:
    // A screen that leaves with focus hands it to the window, the next takes it back: neither
    // passage repaints the window, only the screens' own areas are.
    void focusPassingThroughThePanelRepaintsNothing() {
        NotchPanel panel;
        panel.resize(300, 200);
        auto* ground = new Ground(&panel);
        ground->setGeometry(panel.rect());
        auto* leaving = new Screen(&panel);
        leaving->setGeometry(20, 30, 100, 50);
        auto* coming = new Screen(&panel);
        coming->setGeometry(150, 30, 100, 50);
        coming->hide();
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        leaving->setFocus();
        QTRY_VERIFY(leaving->hasFocus());
        QTest::qWait(20);
        ground->painted = QRegion();

        leaving->hide();
        QCOMPARE(QApplication::focusWidget(), &panel);
        coming->show();
        coming->setFocus();
        QVERIFY(coming->hasFocus());
        QTRY_VERIFY(!ground->painted.isEmpty());
        QTest::qWait(20);
        QCOMPARE(ground->painted, QRegion(leaving->geometry()) + coming->geometry());
    }
};

QTEST_MAIN(TestNotchPanel)
#include "test_notchpanel.moc"
