#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The arguments of an Exec value as a launcher reads them: the string value's escapes first,
// then the quoting of arguments, then the doubled percent sign.
QStringList execArguments(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == QLatin1Char('n')   ? QChar('\n')
                         : next == QLatin1Char('t') ? QChar('\t')
                         : next == QLatin1Char('r') ? QChar('\r')
                         : next == QLatin1Char('s') ? QChar(' ')
                                                    : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            started = true;
        } else if (c == QLatin1Char(' ')) {
            if (started) {
                arguments << current;
            }
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started) {
        arguments << current;
    }
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

QString execValue(const QString& entry) {
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec="))) {
            return line.mid(5);
        }
    }
    return {};
}

void writeFile(const QString& path, const QByteArray& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestAutostart : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    }

    void cleanup() {
        // Make everything removable again after the error cases.
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwx"), m_config->path()});
        m_config.reset();
    }

    void followsXdgConfigHome() {
        QCOMPARE(Autostart::filePath(),
                 m_config->path() + QStringLiteral("/autostart/io.keyglide.Keyglide.desktop"));
    }

    void enabledState_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");

        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Keyglide\nExec=keyglide\n";
        QTest::newRow("no file") << false << QByteArray() << false;
        QTest::newRow("plain entry") << true << head << true;
        QTest::newRow("hidden") << true << head + "Hidden=true\n" << false;
        QTest::newRow("hidden with spaces") << true << head + "Hidden = true\n" << false;
        QTest::newRow("hidden false") << true << head + "Hidden=false\n" << true;
        QTest::newRow("hidden in another group")
            << true << head + "[Desktop Action Quit]\nHidden=true\n"
            << true;
        QTest::newRow("hidden commented out") << true << head + "#Hidden=true\n" << true;
    }

    void enabledState() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        if (exists) {
            writeFile(Autostart::filePath(), content);
        }
        QCOMPARE(Autostart(QStringLiteral("/usr/bin/keyglide")).isEnabled(), enabled);
    }

    void enableThenDisable() {
        const Autostart autostart(QStringLiteral("/usr/bin/keyglide"));
        QCOMPARE(autostart.setEnabled(true), QString());
        QVERIFY(autostart.isEnabled());
        QFile file(Autostart::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QCOMPARE(execValue(written), QStringLiteral("/usr/bin/keyglide"));
        QVERIFY(written.contains(QLatin1String("Icon=io.keyglide.Keyglide\n")));
        // No temporary file is left beside the entry.
        QCOMPARE(QDir(QFileInfo(Autostart::filePath()).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("io.keyglide.Keyglide.desktop")});

        QCOMPARE(autostart.setEnabled(false), QString());
        QVERIFY(!autostart.isEnabled());
        QVERIFY(!QFile::exists(Autostart::filePath()));
        // Turning off what is already off is no error.
        QCOMPARE(autostart.setEnabled(false), QString());
    }

    void enableReplacesHiddenEntry() {
        writeFile(Autostart::filePath(), "[Desktop Entry]\nType=Application\nName=Keyglide\n"
                                         "Exec=/old/keyglide\nHidden=true\n");
        const Autostart autostart(QStringLiteral("/usr/bin/keyglide"));
        QVERIFY(!autostart.isEnabled());
        QCOMPARE(autostart.setEnabled(true), QString());
        QVERIFY(autostart.isEnabled());
    }

    void execQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/keyglide");
        QTest::newRow("space") << QStringLiteral("/home/me/My Apps/keyglide");
        QTest::newRow("quote, dollar, backtick, backslash")
            << QStringLiteral("/opt/a\"b$c`d\\e/keyglide");
        QTest::newRow("percent") << QStringLiteral("/opt/100%/keyglide");
        QTest::newRow("reserved characters") << QStringLiteral("/opt/x;y&z|(w)*?#~<>'/keyglide");
        QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/bin/keyglide");
    }

    void execQuoting() {
        QFETCH(QString, program);
        const Autostart autostart(program);
        QCOMPARE(execArguments(execValue(autostart.entry())), QStringList{program});
        QCOMPARE(autostart.setEnabled(true), QString());
        validate(Autostart::filePath());
    }

    // The entry names the program by its plain name when PATH leads to this very program.
    void execNamesProgramOnPath_data() {
        QTest::addColumn<QString>("onPath");
        QTest::addColumn<bool>("plain");
        QTest::newRow("the program itself") << "program" << true;
        QTest::newRow("a link to the program") << "link" << true;
        QTest::newRow("another program of that name") << "other" << false;
        QTest::newRow("not on PATH") << "" << false;
    }

    void execNamesProgramOnPath() {
        QFETCH(QString, onPath);
        QFETCH(bool, plain);
        const QDir root(m_config->path());
        QVERIFY(root.mkpath(QStringLiteral("install")));
        QVERIFY(root.mkpath(QStringLiteral("bin")));
        const QString program = root.filePath(QStringLiteral("install/keyglide"));
        writeExecutable(program);
        const QString onPathEntry = root.filePath(QStringLiteral("bin/keyglide"));
        if (onPath == QLatin1String("link")) {
            QVERIFY(QFile::link(program, onPathEntry));
        } else if (onPath == QLatin1String("other")) {
            writeExecutable(onPathEntry);
        }
        const QString pathFolder = onPath == QLatin1String("program")
                                       ? root.filePath(QStringLiteral("install"))
                                       : root.filePath(QStringLiteral("bin"));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", pathFolder.toLocal8Bit() + ":/usr/bin:/bin");
        const Autostart autostart(program);
        const QString exec = execValue(autostart.entry());
        qputenv("PATH", savedPath);

        QCOMPARE(exec, plain ? QStringLiteral("keyglide") : program);
        QCOMPARE(execArguments(exec), QStringList{plain ? QStringLiteral("keyglide") : program});
    }

    void plainPathIsNotQuoted() {
        QCOMPARE(Autostart::quoteExecArgument(QStringLiteral("/usr/bin/keyglide")),
                 QStringLiteral("/usr/bin/keyglide"));
        QCOMPARE(Autostart::quoteExecArgument(QStringLiteral("/a b")), QStringLiteral("\"/a b\""));
    }

    void errors_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("enable");
        QTest::newRow("autostart is a file, enable") << "file" << true;
        QTest::newRow("entry is a folder, enable") << "folder" << true;
        QTest::newRow("entry is a folder, disable") << "folder" << false;
        QTest::newRow("read-only folder, enable") << "readonly" << true;
        QTest::newRow("read-only folder, disable") << "readonly" << false;
    }

    void errors() {
        QFETCH(QString, obstacle);
        QFETCH(bool, enable);
        const QString folder = QFileInfo(Autostart::filePath()).absolutePath();
        if (obstacle == QLatin1String("file")) {
            writeFile(folder, "not a folder");
        } else if (obstacle == QLatin1String("folder")) {
            writeFile(Autostart::filePath() + QStringLiteral("/inside"), "x");
        } else {
            if (geteuid() == 0) {
                QSKIP("permissions do not bind root");
            }
            if (!enable) {
                writeFile(Autostart::filePath(), "[Desktop Entry]\nType=Application\nName=K\n");
            }
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const Autostart autostart(QStringLiteral("/usr/bin/keyglide"));
        const bool before = autostart.isEnabled();
        const QString error = autostart.setEnabled(enable);
        QVERIFY2(!error.isEmpty(), "a failed change must say why");
        QCOMPARE(autostart.isEnabled(), before);
    }

private:
    static void writeExecutable(const QString& path) {
        writeFile(path, "#!/bin/sh\n");
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    static void validate(const QString& path) {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty()) {
            return;
        }
        QProcess process;
        process.start(validator, {path});
        QVERIFY(process.waitForFinished());
        QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());
    }

    std::unique_ptr<QTemporaryDir> m_config;
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
