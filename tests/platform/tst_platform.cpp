#include "platform/fileattributes.h"
#include "platform/filecopy.h"
#include "platform/filelock.h"
#include "platform/filesearch.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/privatefiles.h"
#include "platform/terminal.h"
#include "platform/userfiles.h"
#include "testfiles.h"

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

#ifdef Q_OS_WIN
#include "consoleevents.h"
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <vector>
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The user running this test.
std::vector<unsigned char> currentUser()
{
    std::vector<unsigned char> user;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    CloseHandle(token);
    return user;
}

// Full control for everyone, handed down to every file made inside: a folder shared with all.
bool shareWithEveryone(const QString& folder)
{
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return false;
    EXPLICIT_ACCESS_W entry = {};
    entry.grfAccessPermissions = FILE_ALL_ACCESS;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    bool shared = SetEntriesInAclW(1, &entry, nullptr, &acl) == ERROR_SUCCESS;
    std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    shared = shared
        && SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr)
            == ERROR_SUCCESS;
    LocalFree(acl);
    FreeSid(everyone);
    return shared;
}

// Empty when no entry of the file's access list, read back, grants anyone but this user (and the
// system itself, which Wine names in each list it makes from a Unix mode); where the list comes
// back protected, as set (Windows itself), it must be exactly one entry: this user, full control.
QString ownerOnlyProblem(const QString& path)
{
    std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return QStringLiteral("no access list can be read");
    if (!acl) {
        LocalFree(descriptor);
        return QStringLiteral("no access list: everyone may do anything");
    }
    const std::vector<unsigned char> user = currentUser();
    const PSID self = user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    QString problem;
    for (DWORD i = 0; i < acl->AceCount && problem.isEmpty(); ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) {
            problem = QStringLiteral("entry %1 cannot be read").arg(i);
        } else if (static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            const auto allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            const PSID sid = &allowed->SidStart;
            if (allowed->Mask != 0 && !(self && EqualSid(sid, self)) && !(system && EqualSid(sid, system))) {
                wchar_t* name = nullptr;
                ConvertSidToStringSidW(sid, &name);
                problem = QStringLiteral("grants %1 to %2").arg(allowed->Mask, 0, 16).arg(QString::fromWCharArray(name));
                LocalFree(name);
            }
        }
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    void* first = nullptr;
    if (problem.isEmpty() && GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED)
        && (acl->AceCount != 1 || !GetAce(acl, 0, &first) || static_cast<ACE_HEADER*>(first)->AceType != ACCESS_ALLOWED_ACE_TYPE
            || !self || !EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(first)->SidStart, self)
            || static_cast<ACCESS_ALLOWED_ACE*>(first)->Mask != FILE_ALL_ACCESS))
        problem = QStringLiteral("not one entry of full control for this user");
    if (system)
        FreeSid(system);
    LocalFree(descriptor);
    return problem;
}
#else
bool shareWithEveryone(const QString& folder)
{
    return QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
}

QString ownerOnlyProblem(const QString& path)
{
    return TestFiles::openToOthers(path) ? QStringLiteral("open to others by its mode") : QString();
}
#endif

} // namespace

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
    void interruptGuardTurnsConsoleBreaksIntoAFlag_data();
    void interruptGuardTurnsConsoleBreaksIntoAFlag();
    void ownerOnlyFilesInASharedFolderAreClosedToOthers_data();
    void ownerOnlyFilesInASharedFolderAreClosedToOthers();
    void win32PathLeftTheSystemToCleanUp_data();
    void win32PathLeftTheSystemToCleanUp();
    void liveLockIsKeptAndWaitedForAtMostItsStaleAge_data();
    void liveLockIsKeptAndWaitedForAtMostItsStaleAge();
    void lockLeftByAGoneHolderIsTakenAtOnce();
    void moveIntoPlaceKeepsAFileThatAppeared_data();
    void moveIntoPlaceKeepsAFileThatAppeared();
    void abandonedFilesGoButOneBeingWrittenStays();
    void ownRegularFileIsToldFromOtherEntries();
    void folderIsNoRegularFileToRead();
    void ownerOnlyAndSyncNeedAnExistingFile();
    void flushThatTheSystemRefusesIsReported();
    void attributesOnNtfsAreItsStreams();
    void userFileReplacingAFolderFailsAndLeavesIt();
    void userFileOnAFullDiskFailsAndLeavesNothing_data();
    void userFileOnAFullDiskFailsAndLeavesNothing();
    void permissionsPassOnlyFromARegularFile_data();
    void permissionsPassOnlyFromARegularFile();
    void pathBytesGiveThePathBack();
    void columnsAre80WithoutATerminal();
    void columnsAreTheConsoleWindowsWidth();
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
    QSKIP("Windows has console events instead: interruptGuardTurnsConsoleBreaksIntoAFlag");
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

void TestPlatform::interruptGuardTurnsConsoleBreaksIntoAFlag_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("caught"); // else passed on to the handler registered before the guard
#ifndef Q_OS_WIN
    QSKIP("console control events are a Windows matter");
#else
    QTest::newRow("Ctrl-C") << int(CTRL_C_EVENT) << true;
    QTest::newRow("Ctrl-Break") << int(CTRL_BREAK_EVENT) << true;
    // These must still end the process: Windows gives it a few seconds, then kills it anyway.
    QTest::newRow("console closed") << int(CTRL_CLOSE_EVENT) << false;
    QTest::newRow("logging off") << int(CTRL_LOGOFF_EVENT) << false;
    QTest::newRow("shutting down") << int(CTRL_SHUTDOWN_EVENT) << false;
#endif
}

// Under the guard's handler lies one of the test's own, which stands for the default handler
// (that one would end this test program) and sees what the guard passes on.
void TestPlatform::interruptGuardTurnsConsoleBreaksIntoAFlag()
{
#ifdef Q_OS_WIN
    QFETCH(int, event);
    QFETCH(bool, caught);
    static std::atomic_int passedOn{ -1 };
    const PHANDLER_ROUTINE below = +[](DWORD seen) -> BOOL {
        passedOn.store(int(seen));
        return TRUE;
    };
    passedOn.store(-1);
    QVERIFY(SetConsoleCtrlHandler(below, TRUE));
    {
        const Platform::InterruptGuard guard;
        QVERIFY(!guard.interrupted());
        QVERIFY(ConsoleEvents::deliver(GetCurrentProcess(), DWORD(event)));
        QCOMPARE(guard.interrupted(), caught);
        QCOMPARE(guard.flag()->load(), caught);
        QCOMPARE(passedOn.load(), caught ? -1 : event);
    }
    // Gone with the guard: the event reaches the handler below again.
    passedOn.store(-1);
    QVERIFY(ConsoleEvents::deliver(GetCurrentProcess(), DWORD(event)));
    QCOMPARE(passedOn.load(), event);
    const Platform::InterruptGuard next;
    QVERIFY(!next.interrupted());
    QVERIFY(SetConsoleCtrlHandler(below, FALSE));
#endif
}

void TestPlatform::ownerOnlyFilesInASharedFolderAreClosedToOthers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ownerOnly"); // else it takes what the folder gives
    QTest::newRow("a file made private by its path") << "path" << true;
    QTest::newRow("an open file made private before its data") << "open" << true;
    QTest::newRow("a copy of a damaged store") << "private file" << true;
    QTest::newRow("a key back-up") << "back-up" << true;
    QTest::newRow("a public key file") << "public" << false;
}

// A back-up saved into a shared folder or onto a stick: the folder's own access would let
// anyone read it. On Windows the access list is read back; Wine keeps none, but makes the Unix
// mode of a file created with one from it, and gives back a list made from that mode.
void TestPlatform::ownerOnlyFilesInASharedFolderAreClosedToOthers()
{
    QFETCH(QString, how);
    QFETCH(bool, ownerOnly);
#ifdef Q_OS_WIN
    if (how == QLatin1String("path") || how == QLatin1String("open"))
        QSKIP("the INI store's, not reached on Windows; Wine keeps no access list set on an existing file");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(shareWithEveryone(shared));
    const QString path = shared + QStringLiteral("/alpha.bak");
    const QByteArray data("-----BEGIN ENCRYPTED PRIVATE KEY-----\n");
    QString error;
    if (how == QLatin1String("path")) {
        QVERIFY(TestFiles::write(path, data));
        QVERIFY(Platform::makeOwnerOnly(path));
    } else if (how == QLatin1String("open")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(Platform::makeOwnerOnly(file));
        QCOMPARE(file.write(data), data.size());
    } else {
        // A copy of a damaged store is written as a back-up is.
        bool readableByOthers = true;
        QCOMPARE(Platform::writeUserFile(path, data, ownerOnly, false, &readableByOthers, &error),
                 Platform::UserFileWrite::Written);
        QCOMPARE(readableByOthers, false);
    }
    QCOMPARE(TestFiles::read(path), data);
    const QString problem = ownerOnlyProblem(path);
    if (ownerOnly)
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY(!problem.isEmpty());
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
    QTest::addColumn<QString>("targetFolder");
    QTest::addColumn<QString>("windowsError");

    const QString here;
    QTest::newRow("free name") << false << false << int(Platform::Placed::Done) << QByteArray("new") << here << QString();
    QTest::newRow("name taken meanwhile") << true << false << int(Platform::Placed::TargetExists) << QByteArray("theirs")
                                          << here << QString();
    QTest::newRow("name taken, replacing") << true << true << int(Platform::Placed::Done) << QByteArray("new") << here
                                           << QString();
    // The output folder removed while the file was written: the move fails and says why.
    const QString gone = QStringLiteral("removed");
    QTest::newRow("target's folder gone") << false << false << int(Platform::Placed::Failed) << QByteArray() << gone
                                          << QStringLiteral("cannot be renamed (error 3)");
    QTest::newRow("target's folder gone, replacing") << false << true << int(Platform::Placed::Failed) << QByteArray()
                                                     << gone << QString();
}

void TestPlatform::moveIntoPlaceKeepsAFileThatAppeared()
{
    QFETCH(bool, targetThere);
    QFETCH(bool, replace);
    QFETCH(int, placed);
    QFETCH(QByteArray, targetAfter);
    QFETCH(QString, targetFolder);
    QFETCH(QString, windowsError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral(".output.part"));
    const QString to = QDir(dir.filePath(targetFolder)).filePath(QStringLiteral("OUTPUT.JPG"));
    QVERIFY(writeFile(from, "new"));
    if (targetThere)
        QVERIFY(writeFile(to, "theirs"));

    QString error;
    const Platform::Placed result =
        Platform::moveIntoPlace(from, to, replace ? Platform::Existing::Replace : Platform::Existing::Keep, &error);
    QCOMPARE(int(result), placed);
    if (targetAfter.isNull())
        QVERIFY(!QFileInfo::exists(to));
    else
        QCOMPARE(readFile(to), targetAfter);
    // A refused or failed move leaves the finished file for the caller to deal with.
    QCOMPARE(QFileInfo::exists(from), result != Platform::Placed::Done);
    QCOMPARE(error.isEmpty(), result == Platform::Placed::Done);
#ifdef Q_OS_WIN
    if (!windowsError.isEmpty())
        QCOMPARE(error, windowsError);
#else
    Q_UNUSED(windowsError);
#endif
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
#ifdef Q_OS_WIN
    // Devices are never key files to read, nor places to write one; Qt finds none of them, and
    // they were taken for names not yet used.
    for (const QString& device : { QStringLiteral("NUL"), QStringLiteral("\\\\.\\NUL") })
        QVERIFY2(Platform::pathKind(device) == Platform::PathKind::Other, qPrintable(device));
    // These are devices only where the computer has them (a console, a serial port).
    for (const QString& device : { QStringLiteral("CONOUT$"), QStringLiteral("COM1") })
        QVERIFY2(Platform::pathKind(device) != Platform::PathKind::RegularFile, qPrintable(device));
#endif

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

void TestPlatform::flushThatTheSystemRefusesIsReported()
{
#ifdef Q_OS_WIN
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("OUTPUT.JPG"));
    QVERIFY(writeFile(path, "data"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadWrite));
    QString error;
    QVERIFY2(Platform::flushFile(written, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    // FlushFileBuffers needs a handle that may write; without one, the output would be called
    // durable when nothing was flushed.
    QFile readOnly(path);
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    QVERIFY(!Platform::flushFile(readOnly, &error));
    QCOMPARE(error, QStringLiteral("flushing failed (error 5)"));
#else
    QSKIP("Linux starts the write-back without waiting and reports failures at the file system's flush");
#endif
}

void TestPlatform::attributesOnNtfsAreItsStreams()
{
#ifdef Q_OS_WIN
    const QString folder = QDir::fromNativeSeparators(qEnvironmentVariable("VAULTRIX_NTFS_FOLDER"));
    if (folder.isEmpty())
        QSKIP("no NTFS volume given (tests/windows/ntfs-volume.sh mounts one)");
    const QString name = QStringLiteral("vaultrix.slots-sha256");
    // The mark an earlier run left in a stream of its output (ntfs-volume.sh wrote it).
    const QString earlier = QDir(folder).filePath(QStringLiteral("EARLIER.JPG"));
    QByteArray value;
    QCOMPARE(Platform::readAttribute(earlier, name, &value), Platform::Attribute::Found);
    QCOMPARE(value, QByteArray("mark of an earlier run"));
    QCOMPARE(readFile(earlier), QByteArray("photo"));

    // The output of this run, with its mark; ntfs-volume.sh finds the mark in its stream.
    const QString path = QDir(folder).filePath(QStringLiteral("OUTPUT.JPG"));
    const auto writeOutput = [&]() {
        QFile output(path);
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write("photo") != 5)
            return Platform::Attribute::Failed;
        return Platform::writeAttribute(output, name, "this run's mark");
    };
    const Platform::Attribute written = writeOutput();
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                      GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    DWORD flags = 0;
    const bool told = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
    CloseHandle(handle);
    QVERIFY(told);
    if (!(flags & FILE_NAMED_STREAMS)) {
        // A volume that says it keeps none is taken for FAT: nothing is written, and a file
        // without the stream reads as such a volume's. Wine says so of every volume, this one's
        // included; told what Windows says of NTFS, the stream is written through.
        QCOMPARE(written, Platform::Attribute::Unsupported);
        QCOMPARE(Platform::readAttribute(path, name, &value), Platform::Attribute::Unsupported);
        Platform::Testing::assumeVolumesKeepStreams(true);
        QCOMPARE(writeOutput(), Platform::Attribute::Found);
    } else {
        QCOMPARE(written, Platform::Attribute::Found);
    }
    QCOMPARE(Platform::readAttribute(path, name, &value), Platform::Attribute::Found);
    QCOMPARE(value, QByteArray("this run's mark"));
    QCOMPARE(Platform::readAttribute(path, QStringLiteral("vaultrix.other"), &value), Platform::Attribute::Missing);
    Platform::Testing::assumeVolumesKeepStreams(false);
    QCOMPARE(readFile(path), QByteArray("photo"));
#else
    QSKIP("Linux keeps these values as extended attributes (tst_outputsafety)");
#endif
}

// A folder that took the name of a file being replaced (a back-up written over an older one) is
// no file to replace: the rename itself is refused, for another reason than a name taken.
void TestPlatform::userFileReplacingAFolderFailsAndLeavesIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("backup.pem"));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    bool readableByOthers = true;
    QString error;
    QCOMPARE(Platform::writeUserFile(path, "key", true, true, &readableByOthers, &error), Platform::UserFileWrite::Failed);
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("backup.pem") });
}

void TestPlatform::userFileOnAFullDiskFailsAndLeavesNothing_data()
{
    QTest::addColumn<QString>("variable");
#ifndef Q_OS_WIN
    QSKIP("on Linux, the full-disk rows of tst_keymanager");
#else
    QTest::newRow("full at the write") << "VAULTRIX_FULL_FOLDER";
    // Written into the cache whole; only the flush finds no room on the storage.
    QTest::newRow("full only at the flush") << "VAULTRIX_UNFLUSHABLE_FOLDER";
#endif
}

void TestPlatform::userFileOnAFullDiskFailsAndLeavesNothing()
{
    QFETCH(QString, variable);
    const QString folder = QDir::fromNativeSeparators(qEnvironmentVariable(qPrintable(variable)));
    if (folder.isEmpty())
        QSKIP("no such volume given (tests/windows/full-volume.sh mounts them)");
    bool readableByOthers = true;
    QString error;
    QCOMPARE(Platform::writeUserFile(QDir(folder).filePath(QStringLiteral("backup.pem")), QByteArray(256 * 1024, 'k'),
                                     true, false, &readableByOthers, &error),
             Platform::UserFileWrite::Failed);
    QVERIFY(!error.isEmpty());
    QVERIFY(!readableByOthers);
    // Neither the back-up nor a part of it beside it (ext4 has its lost+found of its own).
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("lost+found"));
    QCOMPARE(left, QStringList());
}

void TestPlatform::permissionsPassOnlyFromARegularFile_data()
{
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("a read-only file stays read-only") << "file" << true;
    // A folder that took the output's name is no file whose mode is the user's choice.
    QTest::newRow("a folder hands on nothing") << "folder" << false;
}

void TestPlatform::permissionsPassOnlyFromARegularFile()
{
    QFETCH(QString, replaced);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    if (replaced == QLatin1String("file"))
        QVERIFY(TestFiles::write(from, "earlier"));
    else
        QVERIFY(QDir().mkdir(from));
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(from, readable));
    QFile to(dir.filePath(QStringLiteral("IMG_0001.JPG.part")));
    QVERIFY(to.open(QIODevice::WriteOnly));
    QString error;
    QVERIFY2(Platform::copyPermissions(from, to, &error), qPrintable(error));
    to.close();
    QCOMPARE(!(QFileInfo(to.fileName()).permissions() & QFileDevice::WriteOwner), readOnly);
    for (const QString& path : { to.fileName(), from })
        QVERIFY(QFile::setPermissions(path, readable | QFileDevice::WriteOwner));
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
    if (Platform::isTerminal(Platform::Stream::Error))
        QSKIP("standard error is a terminal here");
    QCOMPARE(Platform::terminalColumns(), 80);
}

// The progress bar fits the window of the console it is drawn on.
void TestPlatform::columnsAreTheConsoleWindowsWidth()
{
    const int columns = qEnvironmentVariableIntValue("VAULTRIX_CONSOLE_COLUMNS");
    if (columns == 0)
        QSKIP("not on a console of a known width (tests/windows/console.sh gives one)");
    QVERIFY(Platform::isTerminal(Platform::Stream::Error));
    QCOMPARE(Platform::terminalColumns(), columns);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
