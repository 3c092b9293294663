#include "platform/filelock.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "platform/privatefiles.h"
#include "platform/userfiles.h"
#include "testfiles.h"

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
    } else if (how == QLatin1String("private file")) {
        // As the key store keeps a copy of a damaged store: owner-only, never over another copy.
        bool readableByOthers = true;
        QCOMPARE(Platform::writeUserFile(path, data, true, false, &readableByOthers, &error), Platform::UserFileWrite::Written);
    } else {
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
