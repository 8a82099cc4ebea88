#include "account/filesessionstorage.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
constexpr QFileDevice::Permissions folderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The owner/group/other bits only (Qt also reports ReadUser etc. for the current user).
QFileDevice::Permissions modeOf(const QString& path) {
    return QFile::permissions(path) &
           (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}
} // namespace

class FileSessionStorageTest : public QObject {
    Q_OBJECT

private slots:
    void fileNameOfKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "sb-127-auth-token"
                               << "sb-127-auth-token.json";
        QTest::newRow("underscore") << "a_B-9"
                                    << "a_B-9.json";
        QTest::newRow("separators") << "a.b/c"
                                    << "a_b_c.json";
        QTest::newRow("colon and space") << "x: y"
                                         << "x__y.json";
        QTest::newRow("empty") << ""
                               << ".json";
        QTest::newRow("dots only") << ".."
                                   << "__.json";
        QTest::newRow("accented") << "café-ñ"
                                  << "café-ñ.json";
        QTest::newRow("combining mark kept") << "e\u0301"
                                             << "e\u0301.json";
        QTest::newRow("non-Latin letters and digits") << "ключ٣字"
                                                      << "ключ٣字.json";
        QTest::newRow("astral letter kept") << "𝒜b"
                                            << "𝒜b.json";
        QTest::newRow("astral symbol is one underscore") << "a😀b"
                                                         << "a_b.json";
        QTest::newRow("control and null") << QStringLiteral("a\nb") + QChar(0) << "a_b_.json";
    }

    void fileNameOfKey() {
        QFETCH(QString, key);
        QFETCH(QString, fileName);
        QCOMPARE(FileSessionStorage::fileName(key), fileName);
    }

    void defaultFolderIsUnderTheGenericDataLocation() {
        QStandardPaths::setTestModeEnabled(true);
        const FileSessionStorage storage(QStringLiteral("Session"));
        QCOMPARE(storage.directory(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/Keyglide/Session"));
        QStandardPaths::setTestModeEnabled(false);
    }

    void retrieveOfUnknownKeyIsNoneAndCreatesNothing() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Keyglide/Session"));
        FileSessionStorage storage{QDir(folder)};
        QCOMPARE(storage.retrieve(QStringLiteral("missing")), std::nullopt);
        QVERIFY(!QFileInfo::exists(folder));
    }

    void removeOfUnknownKeySucceeds() {
        QTemporaryDir root;
        FileSessionStorage storage{QDir(root.filePath(QStringLiteral("Session")))};
        storage.remove(QStringLiteral("missing"));
        storage.store(QStringLiteral("k"), "v");
        storage.remove(QStringLiteral("other"));
        QCOMPARE(storage.retrieve(QStringLiteral("k")), QByteArray("v"));
    }

    void storeCreatesPrivateFoldersAndFile_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("folder given") << false;
        QTest::newRow("named folder in the data location") << true;
    }

    void storeCreatesPrivateFoldersAndFile() {
        QFETCH(bool, named);
        // A umask that lets others read new folders, as most desktops have.
        const mode_t umaskBefore = ::umask(022);
        const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        QTemporaryDir root;
        const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
        const auto restoreDataHome = qScopeGuard([dataHomeBefore] {
            if (dataHomeBefore.isNull()) {
                qunsetenv("XDG_DATA_HOME");
            } else {
                qputenv("XDG_DATA_HOME", dataHomeBefore);
            }
        });
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        const QString application = root.filePath(QStringLiteral("data/Keyglide"));
        const QString folder = application + QStringLiteral("/Session");
        FileSessionStorage storage = named ? FileSessionStorage(QStringLiteral("Session"))
                                           : FileSessionStorage(QDir(folder));
        QCOMPARE(storage.directory(), folder);

        storage.store(QStringLiteral("a.b"), QByteArray("{\"x\":1}"));
        QCOMPARE(modeOf(application), folderMode);
        QCOMPARE(modeOf(folder), folderMode);
        QCOMPARE(modeOf(folder + QStringLiteral("/a_b.json")), fileMode);
        QCOMPARE(storage.retrieve(QStringLiteral("a.b")), QByteArray("{\"x\":1}"));
    }

    void storeNarrowsAnExistingWideFolder() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Session"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, folderMode | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
        FileSessionStorage storage{QDir(folder)};
        storage.store(QStringLiteral("k"), "v");
        QCOMPARE(modeOf(folder), folderMode);
    }

    void storeReplacesAndNarrowsAnExistingFile() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Session"));
        FileSessionStorage storage{QDir(folder)};
        storage.store(QStringLiteral("k"), "first, and longer than the second");
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/k.json"),
                                      fileMode | QFileDevice::ReadOther));
        storage.store(QStringLiteral("k"), "second");
        QCOMPARE(storage.retrieve(QStringLiteral("k")), QByteArray("second"));
        QCOMPARE(modeOf(folder + QStringLiteral("/k.json")), fileMode);
        // Exactly one file: no temporary left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("k.json")});
    }

    void emptyValueIsStoredNotAbsent() {
        QTemporaryDir root;
        FileSessionStorage storage{QDir(root.filePath(QStringLiteral("Session")))};
        storage.store(QString(), QByteArray());
        QCOMPARE(storage.retrieve(QString()), QByteArray(""));
        storage.remove(QString());
        QCOMPARE(storage.retrieve(QString()), std::nullopt);
    }

    void failuresAreReportedAndKeepThePreviousFile() {
        if (geteuid() == 0) {
            QSKIP("root ignores permissions");
        }
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Session"));
        FileSessionStorage storage{QDir(folder)};
        storage.store(QStringLiteral("k"), "old");
        // A folder nobody may write into: the replacement cannot be created.
        QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY_THROWS_EXCEPTION(SessionStorage::Error, storage.store(QStringLiteral("k"), "new"));
        QVERIFY(QFile::setPermissions(root.path(), folderMode));
        QVERIFY(QFile::setPermissions(folder, folderMode));
        QCOMPARE(storage.retrieve(QStringLiteral("k")), QByteArray("old"));
    }

    void storeFailsWhenTheFolderCannotBeMade() {
        QTemporaryDir root;
        // A file where the folder should be.
        QFile blocker(root.filePath(QStringLiteral("Keyglide")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FileSessionStorage storage{QDir(root.filePath(QStringLiteral("Keyglide/Session")))};
        QVERIFY_THROWS_EXCEPTION(SessionStorage::Error, storage.store(QStringLiteral("k"), "v"));
        QCOMPARE(storage.retrieve(QStringLiteral("k")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(FileSessionStorageTest)
#include "tst_filesessionstorage.moc"
