#include "childprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>
#include <QThread>

#include <csignal>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

// Runs the program, and variants of it built with a broken resource set, as child processes:
// every failed start-up check must end the process with status -1 and its one message.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void failedCheckExitsWithMinusOne_data();
    void failedCheckExitsWithMinusOne();
    void fileSizeLimitSignalIsIgnoredFromTheStart();
    void runningWindowWasDumpable();
};

void TestStartup::failedCheckExitsWithMinusOne_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("iniPathIsFolder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("absentMessages");

    QTest::newRow("font not loadable")
        << QStringLiteral(VAULTRIX_NOFONT_PROGRAM) << false
        << QStringLiteral("Could not load /fonts/NotoSansCJK-JP font")
        << QStringList { QStringLiteral("Failed to load QML file.") };
    QTest::newRow("main.qml without root object")
        << QStringLiteral(VAULTRIX_NOROOT_PROGRAM) << false
        << QStringLiteral("Failed to load QML file.")
        << QStringList { QStringLiteral("mainRootWindow is not a QQuickWindow.") };
    QTest::newRow("root object not a window")
        << QStringLiteral(VAULTRIX_NOTWINDOW_PROGRAM) << false
        << QStringLiteral("mainRootWindow is not a QQuickWindow.")
        << QStringList { QStringLiteral("Error synchronizing settings:  AccessError") };
    // Running as root, permissions stop nothing; a folder where the INI file belongs does.
    QTest::newRow("settings store not writable")
        << QStringLiteral(VAULTRIX_PROGRAM) << true
        << QStringLiteral("Error synchronizing settings:  AccessError")
        << QStringList { QStringLiteral("Failed to load QML file.") };
}

void TestStartup::failedCheckExitsWithMinusOne()
{
    QFETCH(QString, program);
    QFETCH(bool, iniPathIsFolder);
    QFETCH(QString, message);
    QFETCH(QStringList, absentMessages);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString config = root.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config));
    if (iniPathIsFolder)
        QVERIFY(QDir().mkpath(config + QStringLiteral("/ORG_NAME/APP_NAME.ini")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The variants share the path qrc:/qml/main.qml; a shared QML disk cache would hand one
    // variant the other's compiled window.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));

    // runChild gives -1 for a program that did not start, crashed or outran the limit; the
    // program's own -1 arrives as 255.
    const ChildResult child = runChild(program, {}, QByteArray(), env, 60000);
    const QStringList lines = QString::fromLocal8Bit(child.err).split(QLatin1Char('\n'));
    QCOMPARE(child.status, -1 & 0xff);
    QVERIFY2(lines.contains(message), qPrintable(lines.join(QLatin1Char('\n'))));
    for (const QString& absent : absentMessages)
        QVERIFY2(!lines.contains(absent), qPrintable(absent));
}

void TestStartup::fileSizeLimitSignalIsIgnoredFromTheStart()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the signal dispositions from /proc");
#else
    // Under `ulimit -f` a write past the limit must fail one file, not end the program.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    process.start(QStringLiteral(VAULTRIX_PROGRAM), {});
    QVERIFY(process.waitForStarted());

    bool ignored = false;
    const quint64 bit = quint64(1) << (SIGXFSZ - 1);
    QDeadlineTimer deadline(30000);
    while (!ignored && process.state() == QProcess::Running && !deadline.hasExpired()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("SigIgn:"))
                    ignored = line.mid(7).trimmed().toULongLong(nullptr, 16) & bit;
            }
        }
        if (!ignored)
            process.waitForFinished(10);
    }
    process.kill();
    process.waitForFinished();
    QVERIFY(ignored);
#endif
}

void TestStartup::runningWindowWasDumpable()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the process's limits and the owner of its files from /proc");
#else
    // The window holds key passwords and opened private keys: no core file, and no reading of
    // its memory by processes of the same user. /proc shows that a process is not dumpable only
    // through the owner of its files (root rather than its user), so as root the program runs
    // as nobody, in a home nobody can write.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                   | QFileDevice::ExeOther));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QString program = QStringLiteral(VAULTRIX_PROGRAM);
    QStringList arguments;
    if (geteuid() == 0) {
        arguments = QStringList{ "--reuid=nobody", "--regid=nogroup", "--clear-groups", program };
        program = QStringLiteral("setpriv");
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1").arg(process.processId());
    const auto coreLimit = [&proc] {
        QFile limits(proc + QStringLiteral("/limits"));
        return limits.open(QIODevice::ReadOnly) ? QString::fromLatin1(limits.readAll()) : QString();
    };
    const QRegularExpression noCore(QStringLiteral("Max core file size +0 +0 "));
    // setpriv hands over to the program under the same process; the program's first step is
    // what is looked for, then it must hold while the window is up.
    QDeadlineTimer deadline(30000);
    while (!noCore.match(coreLimit()).hasMatch() && process.state() == QProcess::Running && !deadline.hasExpired())
        process.waitForFinished(10);
    const bool limited = noCore.match(coreLimit()).hasMatch();
    process.waitForFinished(2000);
    const bool running = process.state() == QProcess::Running;
    const QString limitsLater = coreLimit();
    struct stat status;
    const bool statted = stat(QFile::encodeName(proc + QStringLiteral("/status")).constData(), &status) == 0;
    process.kill();
    process.waitForFinished();
    QVERIFY2(running, process.readAllStandardError().constData());
    QVERIFY2(limited && noCore.match(limitsLater).hasMatch(), qPrintable(limitsLater));
    QVERIFY(statted);
    QCOMPARE(status.st_uid, uid_t(0));
#endif
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
