#include "shell/bubblemotion.h"
#include "shell/spring.h"

#include <QTest>

#include <cmath>
#include <numbers>

Q_DECLARE_METATYPE(SpringParameters)

namespace {

constexpr double frame = 1.0 / 240;
constexpr double from = 185;
constexpr double to = 820;

// A spring at rest at `from`, released toward `to` at time 0.
Spring released(const SpringParameters& parameters) {
    Spring spring(from);
    spring.retarget(to, parameters, 0);
    return spring;
}

// The first time after which the spring stays within `band` of its target.
double settlingTime(const Spring& spring, double band) {
    double last = 0;
    for (int i = 0; i * frame < 3; ++i) {
        const double t = i * frame;
        if (std::abs(spring.value(t) - spring.target()) > band) {
            last = t + frame;
        }
    }
    return last;
}

void addMotions() {
    QTest::addColumn<SpringParameters>("parameters");
    QTest::newRow("open") << BubbleMotion::open;
    QTest::newRow("close") << BubbleMotion::close;
    QTest::newRow("resize") << BubbleMotion::resize;
}

} // namespace

class TestSpring : public QObject {
    Q_OBJECT

private slots:
    void motionsAreTheBubblesSprings() {
        QCOMPARE(BubbleMotion::open, (SpringParameters{0.28, 0.8}));
        QCOMPARE(BubbleMotion::close, (SpringParameters{0.22, 1.0}));
        QCOMPARE(BubbleMotion::resize, (SpringParameters{0.3, 0.86}));
    }

    void settles_data() { addMotions(); }
    void settles() {
        QFETCH(SpringParameters, parameters);
        const Spring spring = released(parameters);
        const double omega = 2 * std::numbers::pi / parameters.response;
        const double zeta = parameters.dampingFraction;

        // The 2 % settling time of a damped oscillator: about 4 / (ζω) when underdamped,
        // 5.83 / ω when critically damped. A wrong stiffness or damping scale misses it widely.
        const double expected = zeta < 1 ? 4 / (zeta * omega) : 5.83 / omega;
        const double measured = settlingTime(spring, 0.02 * (to - from));
        QVERIFY2(measured > 0.6 * expected && measured < 1.25 * expected,
                 qPrintable(QStringLiteral("settled after %1 s, expected about %2 s")
                                .arg(measured)
                                .arg(expected)));

        // It arrives for good well within a second, and then reports the target exactly.
        double settledAt = -1;
        for (int i = 0; i * frame < 1; ++i) {
            const double t = i * frame;
            if (spring.isSettled(t)) {
                settledAt = t;
                break;
            }
        }
        QVERIFY(settledAt > measured);
        for (int i = 0; settledAt + i * frame < 3; ++i) {
            const double t = settledAt + i * frame;
            QVERIFY(spring.isSettled(t));
            QCOMPARE(spring.value(t), to);
            QCOMPARE(spring.velocity(t), 0.0);
        }
    }

    void overshoot_data() { addMotions(); }
    void overshoot() {
        QFETCH(SpringParameters, parameters);
        const Spring spring = released(parameters);
        const double zeta = parameters.dampingFraction;

        double peak = from;
        double peakTime = 0;
        for (int i = 0; i * frame / 4 < 2; ++i) {
            const double t = i * frame / 4;
            if (spring.value(t) > peak) {
                peak = spring.value(t);
                peakTime = t;
            }
        }
        if (zeta >= 1) {
            QVERIFY2(peak <= to, qPrintable(QString::number(peak - to)));
            return;
        }
        // Overshoot exp(-πζ / √(1 - ζ²)) of the distance, at half the damped period.
        const double ratio = std::exp(-std::numbers::pi * zeta / std::sqrt(1 - zeta * zeta));
        const double omega = 2 * std::numbers::pi / parameters.response;
        const double halfPeriod = std::numbers::pi / (omega * std::sqrt(1 - zeta * zeta));
        QVERIFY(peak > to);
        QCOMPARE_LT(std::abs((peak - to) - ratio * (to - from)), 0.01 * ratio * (to - from));
        QCOMPARE_LT(std::abs(peakTime - halfPeriod), frame / 2);
    }

    void closeFromOvershootStaysAboveTarget() {
        // Closing while the opening still swings past its target: critically damped, it
        // returns without passing the closed size.
        Spring spring(from);
        spring.retarget(to, BubbleMotion::open, 0);
        spring.retarget(from, BubbleMotion::close, 0.2);
        for (int i = 0; 0.2 + i * frame < 2; ++i) {
            const double t = 0.2 + i * frame;
            QCOMPARE_GE(spring.value(t), from);
        }
    }

    void retargetKeepsValueAndVelocity_data() {
        QTest::addColumn<SpringParameters>("first");
        QTest::addColumn<SpringParameters>("second");
        QTest::addColumn<double>("at");
        QTest::addColumn<double>("newTarget");
        QTest::newRow("open then close")
            << BubbleMotion::open << BubbleMotion::close << 0.05 << from;
        QTest::newRow("open then resize")
            << BubbleMotion::open << BubbleMotion::resize << 0.12 << 937.0;
        QTest::newRow("resize during its overshoot")
            << BubbleMotion::resize << BubbleMotion::resize << 0.2 << 700.0;
        QTest::newRow("close then open") << BubbleMotion::close << BubbleMotion::open << 0.03 << to;
        QTest::newRow("overdamped")
            << SpringParameters{0.4, 1.6} << BubbleMotion::open << 0.1 << 400.0;
    }

    void retargetKeepsValueAndVelocity() {
        QFETCH(SpringParameters, first);
        QFETCH(SpringParameters, second);
        QFETCH(double, at);
        QFETCH(double, newTarget);

        Spring spring = released(first);
        const double valueBefore = spring.value(at);
        const double velocityBefore = spring.velocity(at);
        QVERIFY(velocityBefore != 0);

        spring.retarget(newTarget, second, at);
        QCOMPARE(spring.target(), newTarget);
        QCOMPARE(spring.value(at), valueBefore);
        QCOMPARE(spring.velocity(at), velocityBefore);

        // Continuous just after as well: one frame moves it by about velocity × frame.
        const double step = spring.value(at + 1e-5) - valueBefore;
        QCOMPARE_LT(std::abs(step - velocityBefore * 1e-5), 1e-4);

        // And it still ends at the new target.
        QCOMPARE(spring.value(at + 3), newTarget);
    }

    void overdampedCreepsWithoutOvershoot() {
        const Spring spring = released({0.3, 1.5});
        double previous = from;
        for (int i = 0; i * frame < 3; ++i) {
            const double t = i * frame;
            QCOMPARE_GE(spring.value(t), previous);
            QCOMPARE_LE(spring.value(t), to);
            previous = spring.value(t);
        }
        QCOMPARE(spring.value(3), to);
    }

    void resetJumpsAndStops() {
        Spring spring = released(BubbleMotion::open);
        spring.reset(42);
        QCOMPARE(spring.value(0.1), 42.0);
        QCOMPARE(spring.velocity(0.1), 0.0);
        QVERIFY(spring.isSettled(0.1));
    }
};

QTEST_GUILESS_MAIN(TestSpring)
#include "test_spring.moc"
