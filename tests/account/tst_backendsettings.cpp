#include "account/backendconfig.h"
#include "account/backendsettings.h"

#include <QFile>
#include <QTest>

class BackendSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        qunsetenv("KEYGLIDE_BACKEND_URL");
        qunsetenv("KEYGLIDE_PUBLISHABLE_KEY");
    }

    // The same cases as the configure-time check of the build's URL.
    void urlRule_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QFile cases(QStringLiteral(BACKEND_URL_CASES));
        QVERIFY(cases.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!cases.atEnd()) {
            const QString line = QString::fromUtf8(cases.readLine()).chopped(1);
            const bool accept = line.startsWith(QLatin1String("accept "));
            if (accept || line.startsWith(QLatin1String("refuse "))) {
                const QString url = line.mid(7);
                QTest::newRow(qPrintable(url)) << url << accept;
            }
        }
    }

    void urlRule() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const QString problem = BackendSettings::urlProblem(url);
        QCOMPARE(problem.isEmpty(), accepted);
        if (!accepted) {
            QVERIFY2(problem.contains(url), qPrintable(problem));
        }
    }

    void keyRule_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("jwt") << "eyJhbGciOi.eyJyb2xlIjoiYW5vbiJ9.abc_DEF-123" << true;
        QTest::newRow("publishable") << "sb_publishable_abc123" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space") << "abc def" << false;
        QTest::newRow("quote") << "abc\"def" << false;
        QTest::newRow("newline") << "abc\ndef" << false;
    }

    void keyRule() {
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        QCOMPARE(BackendSettings::keyProblem(key).isEmpty(), accepted);
    }

    void buildValuesWithoutEnvironment() {
        const BackendSettings settings = BackendSettings::fromEnvironment();
        QCOMPARE(settings.url, QUrl(QString::fromUtf8(BackendConfig::url)));
        QCOMPARE(settings.publishableKey, QString::fromUtf8(BackendConfig::publishableKey));
        QVERIFY(settings.error.isEmpty());
    }

    void environmentOverrides() {
        qputenv("KEYGLIDE_BACKEND_URL", "https://abcd.supabase.co/");
        qputenv("KEYGLIDE_PUBLISHABLE_KEY", "sb_publishable_other");
        const BackendSettings settings = BackendSettings::fromEnvironment();
        QVERIFY2(settings.error.isEmpty(), qPrintable(settings.error));
        QCOMPARE(settings.url, QUrl(QStringLiteral("https://abcd.supabase.co")));
        QCOMPARE(settings.publishableKey, QStringLiteral("sb_publishable_other"));
    }

    void refusedUrlIsReported() {
        qputenv("KEYGLIDE_BACKEND_URL", "http://backend.example.com");
        const BackendSettings settings = BackendSettings::fromEnvironment();
        QVERIFY(settings.error.startsWith(QLatin1String("KEYGLIDE_BACKEND_URL ")));
        QVERIFY(settings.error.contains(QLatin1String("use https")));
    }

    void refusedKeyIsReportedWithoutItsValue() {
        qputenv("KEYGLIDE_PUBLISHABLE_KEY", "secret value");
        const BackendSettings settings = BackendSettings::fromEnvironment();
        QVERIFY(settings.error.startsWith(QLatin1String("KEYGLIDE_PUBLISHABLE_KEY ")));
        QVERIFY(!settings.error.contains(QLatin1String("secret")));
    }
};

QTEST_GUILESS_MAIN(BackendSettingsTest)
#include "tst_backendsettings.moc"
