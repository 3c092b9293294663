#include "platform/filelock.h"
#include "platform/interrupts.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void languageIdForLocaleName_data();
    void languageIdForLocaleName();
    void uiLanguageIdFollowsEnvironmentOrder();
    void uiLanguageIdIsTheUsersUiLanguage();
    void testsRunInATemporaryHome();
    void interruptGuardTurnsSignalsIntoAFlag();
    void win32PathLeftTheSystemToCleanUp_data();
    void win32PathLeftTheSystemToCleanUp();
    void liveLockIsKeptAndWaitedForAtMostItsStaleAge_data();
    void liveLockIsKeptAndWaitedForAtMostItsStaleAge();
};

void TestPlatform::languageIdForLocaleName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::newRow("en_US") << "en_US.UTF-8" << 1033;
    QTest::newRow("en_GB") << "en_GB" << 2057;
    QTest::newRow("bare en") << "en" << 1033;
    QTest::newRow("ja_JP") << "ja_JP.UTF-8" << 1041;
    QTest::newRow("bare ja") << "ja" << 1041;
    QTest::newRow("zh_TW") << "zh_TW" << 1028;
    QTest::newRow("fr_FR") << "fr_FR@euro" << 1036;
    QTest::newRow("C") << "C" << 0;
    QTest::newRow("POSIX") << "POSIX" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("unknown") << "xx_YY" << 0;
}

void TestPlatform::languageIdForLocaleName()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(int(Platform::languageIdForLocaleName(name)), id);
}

void TestPlatform::uiLanguageIdFollowsEnvironmentOrder()
{
#ifdef Q_OS_WIN
    QSKIP("Windows reports the language itself");
#endif
    qputenv("LANGUAGE", "");
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "ja_JP.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    QCOMPARE(int(Platform::uiLanguageId()), 1041);
    qputenv("LANGUAGE", "en_GB:ja");
    QCOMPARE(int(Platform::uiLanguageId()), 2057);
    qputenv("LANGUAGE", "");
    qputenv("LC_ALL", "zh_TW.UTF-8");
    QCOMPARE(int(Platform::uiLanguageId()), 1028);
}

// On Windows the user's UI language, which Wine takes from the locale it is started in: CTest
// runs this case once per language with the identifier Windows gives it (tests/windows).
void TestPlatform::uiLanguageIdIsTheUsersUiLanguage()
{
    const QString expected = qEnvironmentVariable("VAULTRIX_EXPECTED_UI_LANGUAGE");
    if (expected.isEmpty())
        QSKIP("run with a language set up by tests/windows/CMakeLists.txt");
    QCOMPARE(int(Platform::uiLanguageId()), expected.toInt());
}

void TestPlatform::testsRunInATemporaryHome()
{
#ifdef Q_OS_WIN
    // Under Wine the profile and the registry are those of a prefix made for this test alone; its
    // runner marks that registry with the test's temporary folder.
    const QSettings marker(QStringLiteral("HKEY_CURRENT_USER\\Software\\VaultrixTests"), QSettings::NativeFormat);
    QVERIFY(marker.value(QStringLiteral("root")).toString().contains(QLatin1String("vaultrix-test.")));
    return;
#endif
    QVERIFY(qEnvironmentVariable("HOME").contains(QLatin1String("vaultrix-test.")));
    QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains(QLatin1String("vaultrix-test.")));
}

void TestPlatform::interruptGuardTurnsSignalsIntoAFlag()
{
#ifndef Q_OS_UNIX
    QSKIP("console events cannot be raised here");
#else
    static std::atomic_int ownHandlerCalls{ 0 };
    // The program's own handler: the guard takes its place and gives it back.
    std::signal(SIGTERM, +[](int) { ++ownHandlerCalls; });
    {
        const Platform::InterruptGuard guard;
        QVERIFY(!guard.interrupted());
        std::raise(SIGINT); // would end this test program without the guard
        std::raise(SIGTERM);
        QVERIFY(guard.interrupted());
        QVERIFY(guard.flag()->load());
        QCOMPARE(ownHandlerCalls.load(), 0);
    }
    std::raise(SIGTERM);
    QCOMPARE(ownHandlerCalls.load(), 1);
    const Platform::InterruptGuard next;
    QVERIFY(!next.interrupted());
    std::signal(SIGTERM, SIG_DFL);
#endif
}

// Behind the \\?\ prefix Windows takes the path as it is: a "/" or ".." left in it names nothing.
void TestPlatform::win32PathLeftTheSystemToCleanUp_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive path with slashes, . and ..") << "C:/Cards/./DCIM/../100MEDIA/IMG_0001.JP_"
                                                       << "\\\\?\\C:\\Cards\\100MEDIA\\IMG_0001.JP_";
    QTest::newRow("share") << "//server/media/IMG_0001.JPG" << "\\\\?\\UNC\\server\\media\\IMG_0001.JPG";
    QTest::newRow("relative, from the current folder") << "sub/../IMG_0001.JPG"
                                                       << "\\\\?\\" + QDir::toNativeSeparators(QDir::currentPath() + "/IMG_0001.JPG");
}

void TestPlatform::win32PathLeftTheSystemToCleanUp()
{
#ifndef Q_OS_WIN
    QSKIP("Win32 paths are a Windows matter");
#else
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdWString(Platform::win32Path(path)), expected);
#endif
}

void TestPlatform::liveLockIsKeptAndWaitedForAtMostItsStaleAge_data()
{
    QTest::addColumn<bool>("old");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("asked to wait a minute") << false << 60000;
    QTest::newRow("older than the stale age") << true << 500;
}

void TestPlatform::liveLockIsKeptAndWaitedForAtMostItsStaleAge()
{
    QFETCH(bool, old);
    QFETCH(int, waitMs);
#ifdef Q_OS_WIN
    QSKIP("Windows keeps a held lock file open without write sharing, so its record cannot be aged here; "
          "a live holder there is the open file itself");
#endif

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.lock"));
    QLockFile holder(path);
    holder.setStaleLockTime(0);
    QVERIFY(holder.tryLock(0));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    const QByteArray record = file.readAll();
    if (old)
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();

    // A live holder keeps its lock however old it looks, and is not waited for past the age at
    // which a lock counts as left behind.
    Platform::FileLock lock(path);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(lock.lock(waitMs), Platform::FileLock::Result::Busy);
    const int bound = qMin(waitMs, Platform::FileLock::kStaleAgeMs);
    QVERIFY2(waited.elapsed() >= bound - 100 && waited.elapsed() < bound + 2000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(lock.holder(), QStringLiteral("process %1 (tst_platform)").arg(QCoreApplication::applicationPid()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), record);
    file.close();

    holder.unlock();
    QCOMPARE(lock.lock(0), Platform::FileLock::Result::Locked);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
