// The token buckets behind the Auth service's limits, on an injected clock.
#include "backend/local/ratelimiter.h"

#include <QTest>

class RateLimiterTest : public QObject {
    Q_OBJECT

    std::chrono::steady_clock::time_point m_now{};

    RateLimiter limiter(double perFiveMinutes, double burst) {
        return {perFiveMinutes, std::chrono::minutes(5), burst, [this] { return m_now; }};
    }

private slots:
    void burstThenRefillRate() {
        // 30 in a burst, then one every 10 seconds.
        RateLimiter limits = limiter(30, 30);
        for (int i = 0; i < 30; ++i) {
            QVERIFY(limits.admit("10.0.0.1"));
        }
        QVERIFY(!limits.admit("10.0.0.1"));
        m_now += std::chrono::seconds(9);
        QVERIFY(!limits.admit("10.0.0.1"));
        m_now += std::chrono::seconds(1);
        QVERIFY(limits.admit("10.0.0.1"));
        QVERIFY(!limits.admit("10.0.0.1"));
        // An idle client gets its whole burst back, never more.
        m_now += std::chrono::hours(1);
        for (int i = 0; i < 30; ++i) {
            QVERIFY(limits.admit("10.0.0.1"));
        }
        QVERIFY(!limits.admit("10.0.0.1"));
    }

    void addressesHaveBucketsOfTheirOwn() {
        RateLimiter limits = limiter(30, 2);
        QVERIFY(limits.admit("10.0.0.1"));
        QVERIFY(limits.admit("10.0.0.1"));
        QVERIFY(!limits.admit("10.0.0.1"));
        QVERIFY(limits.admit("10.0.0.2"));
        QVERIFY(limits.admit("10.0.0.2"));
        QVERIFY(!limits.admit("10.0.0.2"));
    }

    void forgettingFullBucketsKeepsEmptyOnes() {
        // Enough clients to forget the full buckets on the way: the emptied one stays empty.
        RateLimiter limits = limiter(30, 1);
        QVERIFY(limits.admit("emptied"));
        for (int i = 0; i < 3000; ++i) {
            m_now += std::chrono::milliseconds(1);
            limits.admit("client " + std::to_string(i));
        }
        QVERIFY(!limits.admit("emptied"));
    }
};

QTEST_GUILESS_MAIN(RateLimiterTest)
#include "ratelimitertest.moc"
