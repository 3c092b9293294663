#include "platform/filecopy.h"
#include "platform/filelock.h"
#include "platform/filesearch.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/privatefiles.h"
#include "platform/terminal.h"
#include "platform/userfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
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
    void liveLockIsKeptAndWaitedForAtMostItsStaleAge_data();
    void liveLockIsKeptAndWaitedForAtMostItsStaleAge();
    void lockLeftByAGoneHolderIsTakenAtOnce();
    void moveIntoPlaceKeepsAFileThatAppeared_data();
    void moveIntoPlaceKeepsAFileThatAppeared();
    void abandonedFilesGoButOneBeingWrittenStays();
    void ownRegularFileIsToldFromOtherEntries();
    void folderIsNoRegularFileToRead();
    void ownerOnlyAndSyncNeedAnExistingFile();
    void pathBytesGiveThePathBack();
    void columnsAre80WithoutATerminal();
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

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.lock"));
    QLockFile holder(path);
    holder.setStaleLockTime(0);
    QVERIFY(holder.tryLock(0));
    QFile file(path);
    if (old) {
#ifdef Q_OS_WIN
        QSKIP("the holder shares its lock file for reading only, so nothing else can set its time");
#else
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
#endif
    }
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly));
    const QByteArray record = file.readAll();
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

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

void TestPlatform::lockLeftByAGoneHolderIsTakenAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A record as a killed holder leaves it: nobody has the file open or locked.
    const QString path = dir.filePath(QStringLiteral("store.lock"));
    QVERIFY(writeFile(path, "4000000\nvaultrix-cli\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    Platform::FileLock lock(path);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(lock.lock(60000), Platform::FileLock::Result::Locked);
    QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(lock.holder(), QStringLiteral("process %1 (tst_platform)").arg(QCoreApplication::applicationPid()));
}

void TestPlatform::moveIntoPlaceKeepsAFileThatAppeared_data()
{
    QTest::addColumn<bool>("targetThere");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("placed");
    QTest::addColumn<QByteArray>("targetAfter");

    QTest::newRow("free name") << false << false << int(Platform::Placed::Done) << QByteArray("new");
    QTest::newRow("name taken meanwhile") << true << false << int(Platform::Placed::TargetExists) << QByteArray("theirs");
    QTest::newRow("name taken, replacing") << true << true << int(Platform::Placed::Done) << QByteArray("new");
}

void TestPlatform::moveIntoPlaceKeepsAFileThatAppeared()
{
    QFETCH(bool, targetThere);
    QFETCH(bool, replace);
    QFETCH(int, placed);
    QFETCH(QByteArray, targetAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral(".output.part"));
    const QString to = dir.filePath(QStringLiteral("OUTPUT.JPG"));
    QVERIFY(writeFile(from, "new"));
    if (targetThere)
        QVERIFY(writeFile(to, "theirs"));

    QString error;
    const Platform::Placed result =
        Platform::moveIntoPlace(from, to, replace ? Platform::Existing::Replace : Platform::Existing::Keep, &error);
    QCOMPARE(int(result), placed);
    QCOMPARE(readFile(to), targetAfter);
    // A refused move leaves the finished file for the caller to deal with.
    QCOMPARE(QFileInfo::exists(from), result == Platform::Placed::TargetExists);
    QCOMPARE(error.isEmpty(), result == Platform::Placed::Done);
}

void TestPlatform::abandonedFilesGoButOneBeingWrittenStays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto ours = [](const QString& name) { return name.endsWith(QLatin1String(".part")); };
    QVERIFY(writeFile(dir.filePath(QStringLiteral(".left.part")), "left by a killed run"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("PHOTO.JPG")), "a user's file"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.part")));
    QFile writing(dir.filePath(QStringLiteral(".writing.part")));
    QVERIFY(writing.open(QIODevice::WriteOnly));
    QVERIFY(Platform::lockFile(writing));
    QCOMPARE(writing.write("still at work"), qint64(13));
    QVERIFY(writing.flush());

    QCOMPARE(Platform::removeAbandonedFiles(dir.path(), ours), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{ QStringLiteral(".writing.part"), QStringLiteral("PHOTO.JPG"), QStringLiteral("folder.part") }));
    writing.close();
    QCOMPARE(Platform::removeAbandonedFiles(dir.path(), ours), 1);
}

void TestPlatform::ownRegularFileIsToldFromOtherEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Vaultrix.ini.abc123"));
    QVERIFY(writeFile(file, "[Keypairs]\n"));
    QVERIFY(Platform::isOwnRegularFile(file));
    QVERIFY(!Platform::isOwnRegularFile(dir.path()));
    QVERIFY(!Platform::isOwnRegularFile(dir.filePath(QStringLiteral("missing"))));
#ifndef Q_OS_WIN
    // Windows needs a privilege to make a link.
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(file, link));
    QVERIFY(!Platform::isOwnRegularFile(link));
#endif
}

void TestPlatform::folderIsNoRegularFileToRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("backup.pem"));
    QVERIFY(writeFile(file, "-----BEGIN"));
    QCOMPARE(Platform::pathKind(file), Platform::PathKind::RegularFile);
    QCOMPARE(Platform::pathKind(dir.filePath(QStringLiteral("missing.pem"))), Platform::PathKind::Missing);
    QCOMPARE(Platform::pathKind(dir.path()), Platform::PathKind::Other);

    QByteArray bytes = "stale";
    QString error;
    QVERIFY(Platform::readRegularFile(file, 4, &bytes, &error));
    QCOMPARE(bytes, QByteArray("-----")); // one byte over the limit tells the caller it is too long
    QVERIFY(!Platform::readRegularFile(dir.path(), 4096, &bytes, &error));
    QVERIFY(bytes.isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestPlatform::ownerOnlyAndSyncNeedAnExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("copy.ini"));
    QVERIFY(!Platform::makeOwnerOnly(dir.filePath(QStringLiteral("missing"))));
    QFile file(path);
    QVERIFY(!Platform::makeOwnerOnly(file)); // not open
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(Platform::makeOwnerOnly(file));
    QCOMPARE(file.write("data"), qint64(4));
    QVERIFY(Platform::syncToDisk(file));
    file.close();
    QCOMPARE(readFile(path), QByteArray("data"));
    QVERIFY(Platform::makeOwnerOnly(path));
    QString error;
    QVERIFY2(Platform::flushFolder(dir.path(), &error), qPrintable(error));
#ifndef Q_OS_WIN
    QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
#endif
}

void TestPlatform::pathBytesGiveThePathBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("DCIM/100MEDIA/DJI_0001.JP_"));
    QCOMPARE(Platform::pathFromBytes(Platform::nativePath(plain)), plain);
    const QString japanese = dir.filePath(QStringLiteral("写真/空撮_01.JP_"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("写真")));
    QVERIFY(writeFile(japanese, "x"));
    QString error;
#ifdef Q_OS_WIN
    // Paths reach Windows in UTF-16 as they are: no name needs an alias, and none is made.
    QVERIFY(Platform::isExactPath(japanese));
    QVERIFY(!Platform::FileAlias::open(japanese, &error));
    QCOMPARE(error, QStringLiteral("its name is not valid in the file name encoding"));
#else
    QCOMPARE(Platform::pathFromBytes(Platform::nativePath(japanese)), japanese);
    const std::shared_ptr<const Platform::FileAlias> alias = Platform::FileAlias::open(japanese, &error);
    QVERIFY2(alias, qPrintable(error));
    QCOMPARE(readFile(alias->path()), QByteArray("x"));
#endif
}

void TestPlatform::columnsAre80WithoutATerminal()
{
    if (Terminal::isTerminal(Terminal::Stream::Error))
        QSKIP("standard error is a terminal here");
    QCOMPARE(Terminal::columns(), 80);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
