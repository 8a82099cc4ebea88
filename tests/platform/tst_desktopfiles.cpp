#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString dataDir = QStringLiteral(KEYGLIDE_SOURCE_DIR "/data");
// Files configured from a template in the source folder.
const QString builtDataDir = QStringLiteral(KEYGLIDE_BINARY_DIR "/data");
const QString appId = QStringLiteral("io.keyglide.Keyglide");

struct Run {
    int exitCode = -1;
    QByteArray output;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAll()};
}

} // namespace

class TestDesktopFiles : public QObject {
    Q_OBJECT
private slots:
    void validates_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry")
            << "desktop-file-validate" << QStringList{dataDir + "/" + appId + ".desktop"};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--no-net",
                                                 builtDataDir + "/" + appId + ".metainfo.xml"};
    }

    void validates() {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        const QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty()) {
            QSKIP(qPrintable(tool + " is not installed"));
        }
        const Run result = run(path, arguments);
        QVERIFY2(result.exitCode == 0, result.output.constData());
    }

    void iconRenders() {
        QSvgRenderer icon(dataDir + "/" + appId + ".svg");
        QVERIFY(icon.isValid());
        QCOMPARE(icon.defaultSize(), QSize(128, 128));
    }

    void installs() {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const Run result =
            run(QStringLiteral(CMAKE_COMMAND), {"--install", KEYGLIDE_BINARY_DIR, "--component",
                                                "desktop", "--prefix", prefix.path()});
        QVERIFY2(result.exitCode == 0, result.output.constData());
        const QDir share(prefix.path() + "/share");
        QVERIFY(share.exists("applications/" + appId + ".desktop"));
        QVERIFY(share.exists("metainfo/" + appId + ".metainfo.xml"));
        QVERIFY(share.exists("icons/hicolor/scalable/apps/" + appId + ".svg"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
