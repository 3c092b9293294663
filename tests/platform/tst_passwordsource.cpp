#include "platform/terminal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "consoleevents.h"
#include <windows.h>

#include <atomic>
#include <thread>
#endif

namespace {

#ifdef Q_OS_WIN
// A console of this test's own, as a user's: its input and its screen.
class TestConsole
{
public:
    TestConsole()
    {
        FreeConsole();
        if (!AllocConsole())
            return;
        m_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        m_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        // The mode a console window starts in on Windows: lines edited by the console, echoed.
        DWORD mode = 0;
        m_initialMode = GetConsoleMode(m_input, &mode) ? mode : ~DWORD(0);
        SetConsoleMode(m_input, mode | ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    }
    DWORD initialMode() const { return m_initialMode; }
    ~TestConsole()
    {
        for (HANDLE handle : { m_input, m_output }) {
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
        }
        FreeConsole();
    }
    TestConsole(const TestConsole&) = delete;
    TestConsole& operator=(const TestConsole&) = delete;

    bool ready() const { return m_input != INVALID_HANDLE_VALUE && m_output != INVALID_HANDLE_VALUE; }
    DWORD mode() const
    {
        DWORD mode = 0;
        GetConsoleMode(m_input, &mode);
        return mode;
    }
    // Keys pressed and let go, as typed; '\r' is Enter.
    bool type(const QString& keys) const
    {
        QList<INPUT_RECORD> records;
        for (const QChar key : keys) {
            for (const BOOL down : { TRUE, FALSE }) {
                INPUT_RECORD record = {};
                record.EventType = KEY_EVENT;
                record.Event.KeyEvent.bKeyDown = down;
                record.Event.KeyEvent.wRepeatCount = 1;
                record.Event.KeyEvent.wVirtualKeyCode = key == QLatin1Char('\r') ? VK_RETURN : 0;
                record.Event.KeyEvent.uChar.UnicodeChar = wchar_t(key.unicode());
                records << record;
            }
        }
        DWORD written = 0;
        return WriteConsoleInputW(m_input, records.constData(), DWORD(records.size()), &written)
            && written == DWORD(records.size());
    }
    // What the console shows.
    QString screen() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (!GetConsoleScreenBufferInfo(m_output, &info))
            return QString();
        QString text(qsizetype(info.dwSize.X) * (info.dwCursorPosition.Y + 1), QLatin1Char(' '));
        DWORD read = 0;
        ReadConsoleOutputCharacterW(m_output, reinterpret_cast<wchar_t*>(text.data()), DWORD(text.size()), COORD{ 0, 0 }, &read);
        text.truncate(qsizetype(read));
        return text.simplified();
    }

private:
    HANDLE m_input = INVALID_HANDLE_VALUE;
    HANDLE m_output = INVALID_HANDLE_VALUE;
    DWORD m_initialMode = 0;
};
#endif

} // namespace

class TestPasswordSource : public QObject
{
    Q_OBJECT

private slots:
    void fileGivesOneLinePerPassword_data();
    void fileGivesOneLinePerPassword();
    void fileThatCannotBeOpened();
    void standardInputWasBufferedBeyondThePassword();
    void consoleShowedThePasswordOrLostTheSecondOne();
    void ctrlCAtAConsolePromptLeftTheEchoOff();
};

void TestPasswordSource::fileGivesOneLinePerPassword_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QList<QByteArray>>("passwords"); // what each read gives, until one fails

    QTest::newRow("lines") << QByteArray("first\nsecond\n") << QList<QByteArray>{ "first", "second" };
    QTest::newRow("Windows line ends") << QByteArray("first\r\nsecond\r\n") << QList<QByteArray>{ "first", "second" };
    QTest::newRow("last line without its end") << QByteArray("first\nsecond") << QList<QByteArray>{ "first", "second" };
    QTest::newRow("an empty line is an empty password") << QByteArray("\nsecond\n") << QList<QByteArray>{ "", "second" };
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("longer than any first buffer")
        << QByteArray(5000, 'p') + "\n" << QList<QByteArray>{ QByteArray(5000, 'p') };
}

void TestPasswordSource::fileGivesOneLinePerPassword()
{
    QFETCH(QByteArray, contents);
    QFETCH(QList<QByteArray>, passwords);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("passwords");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    file.close();

    Platform::PasswordSource source(path);
    QString error;
    QVERIFY(source.open(&error));
    QVERIFY(!source.isTerminal());
    QList<QByteArray> read;
    QByteArray password;
    while (source.read(QStringLiteral("never shown: "), &password))
        read << password;
    QCOMPARE(read, passwords);
}

void TestPasswordSource::fileThatCannotBeOpened()
{
    Platform::PasswordSource source(QStringLiteral("/nonexistent/passwords"));
    QString error;
    QVERIFY(!source.open(&error));
    QCOMPARE(error, QStringLiteral("No such file or directory"));
    QByteArray password("left over");
    QVERIFY(!source.read(QString(), &password));
    QVERIFY(password.isEmpty());
}

void TestPasswordSource::standardInputWasBufferedBeyondThePassword()
{
#ifndef Q_OS_UNIX
    QSKIP("uses a pipe as standard input");
#else
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    const QByteArray input("secret one\nsecret two\nthe list of files that follows\n");
    QCOMPARE(write(pipeEnds[1], input.constData(), size_t(input.size())), ssize_t(input.size()));
    close(pipeEnds[1]);
    const int savedInput = dup(0);
    QVERIFY(dup2(pipeEnds[0], 0) == 0);
    close(pipeEnds[0]);

    QByteArray first;
    QByteArray second;
    bool readFirst = false;
    bool readSecond = false;
    {
        Platform::PasswordSource source(QStringLiteral("-"));
        readFirst = source.read(QString(), &first);
        readSecond = source.read(QString(), &second);
    }
    // Read byte by byte: nothing after the passwords was taken into a buffer that would keep a
    // copy of them and hide the rest of the input from whoever reads it next.
    char rest[256] = {};
    const ssize_t got = read(0, rest, sizeof rest);
    dup2(savedInput, 0);
    close(savedInput);

    QVERIFY(readFirst && readSecond);
    QCOMPARE(first, QByteArray("secret one"));
    QCOMPARE(second, QByteArray("secret two"));
    QCOMPARE(QByteArray(rest, int(got)), QByteArray("the list of files that follows\n"));
#endif
}

// Windows: two passwords typed at the console, one source. Echo is off while each is read (the
// console shows the prompts only), the console's mode is as it was afterwards, and the second
// password is not the empty line the first one's line end left behind.
void TestPasswordSource::consoleShowedThePasswordOrLostTheSecondOne()
{
#ifndef Q_OS_WIN
    QSKIP("the Windows console; a terminal is tested in tst_vaultrixcli");
#else
    const TestConsole console;
    QVERIFY(console.ready());
    const DWORD before = console.mode();
    QVERIFY2(before & ENABLE_ECHO_INPUT, qPrintable(QStringLiteral("mode %1, at first %2").arg(before, 0, 16).arg(console.initialMode(), 0, 16)));
    QVERIFY(console.type(QStringLiteral("Ab3-first\rZy9-second\r")));

    Platform::PasswordSource source;
    QString error;
    QVERIFY(source.open(&error));
    QVERIFY(source.isTerminal());
    QByteArray first;
    QByteArray second;
    QVERIFY(source.read(QStringLiteral("Password of alpha: "), &first));
    const DWORD between = console.mode();
    QVERIFY(source.read(QStringLiteral("Password of beta: "), &second));

    QCOMPARE(first, QByteArray("Ab3-first"));
    QCOMPARE(second, QByteArray("Zy9-second"));
    QCOMPARE(between, before);
    QCOMPARE(console.mode(), before);
    const QString screen = console.screen();
    QVERIFY2(screen.contains(QLatin1String("Password of alpha:")) && screen.contains(QLatin1String("Password of beta:")),
             qPrintable(screen));
    QVERIFY2(!screen.contains(QLatin1String("first")) && !screen.contains(QLatin1String("second")), qPrintable(screen));
#endif
}

// Windows: Ctrl-C while the prompt waits. Its handler thread may end the process (without a
// guard, or when the guard's owner exits), so the echo must be back by the time the handlers
// after the prompt's own have run; here the one after it is the test's, which keeps it alive.
void TestPasswordSource::ctrlCAtAConsolePromptLeftTheEchoOff()
{
#ifndef Q_OS_WIN
    QSKIP("the Windows console; a terminal is tested in tst_vaultrixcli");
#else
    const TestConsole console;
    QVERIFY(console.ready());
    const DWORD before = console.mode();
    static std::atomic<DWORD> echoWhenPassedOn{ 0 };
    static HANDLE s_input = INVALID_HANDLE_VALUE;
    s_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    const PHANDLER_ROUTINE below = +[](DWORD) -> BOOL {
        DWORD mode = 0;
        GetConsoleMode(s_input, &mode);
        echoWhenPassedOn.store((mode & ENABLE_ECHO_INPUT) | 0x80000000u);
        return TRUE;
    };
    echoWhenPassedOn.store(0);
    QVERIFY(SetConsoleCtrlHandler(below, TRUE));

    QByteArray password;
    bool read = false;
    std::thread prompt([&] {
        Platform::PasswordSource source;
        read = source.read(QStringLiteral("Password of alpha: "), &password);
    });
    QDeadlineTimer deadline(10000);
    while ((console.mode() & ENABLE_ECHO_INPUT) && !deadline.hasExpired())
        QThread::msleep(5);
    const bool quiet = !(console.mode() & ENABLE_ECHO_INPUT);
    const bool delivered = ConsoleEvents::deliver(GetCurrentProcess(), CTRL_C_EVENT);
    const DWORD afterEvent = console.mode();
    // Lets the prompt finish.
    console.type(QStringLiteral("x\r"));
    prompt.join();
    SetConsoleCtrlHandler(below, FALSE);
    CloseHandle(s_input);

    QVERIFY(quiet);
    QVERIFY(delivered);
    QCOMPARE(echoWhenPassedOn.load(), DWORD(ENABLE_ECHO_INPUT) | 0x80000000u);
    QCOMPARE(afterEvent, before);
    QVERIFY(read);
    QCOMPARE(console.mode(), before);
#endif
}

QTEST_APPLESS_MAIN(TestPasswordSource)
#include "tst_passwordsource.moc"
