#include "platform/terminal.h"

#include <openssl/crypto.h>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace Terminal {

namespace {

FILE* fileOf(Stream stream)
{
    switch (stream) {
    case Stream::Input:
        return stdin;
    case Stream::Output:
        return stdout;
    case Stream::Error:
        return stderr;
    }
    return stderr;
}

// The first line of standard input, without "\n" or "\r\n".
bool readLine(QByteArray* line)
{
    line->clear();
    line->reserve(256); // no reallocation leaves pieces of a password behind
    bool readAny = false;
    for (;;) {
        const int c = std::fgetc(stdin);
        if (c == EOF)
            break;
        readAny = true;
        if (c == '\n')
            break;
        line->append(char(c));
    }
    if (line->endsWith('\r'))
        line->chop(1);
    return readAny && !std::ferror(stdin);
}

#ifndef Q_OS_WIN
struct termios g_savedMode;
volatile sig_atomic_t g_echoOff = 0;

// Ctrl-C at the prompt must not leave the user's terminal without echo.
void restoreAndReraise(int signalNumber)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedMode);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
#endif

} // namespace

bool isTerminal(Stream stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(fileOf(stream))) != 0;
#else
    return isatty(fileno(fileOf(stream))) != 0;
#endif
}

int columns()
{
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

bool readPassword(const QString& prompt, QByteArray* password)
{
    password->clear();
    if (!isTerminal(Stream::Input))
        return readLine(password);

    // Echo goes off before the prompt appears: what is typed as soon as it shows is never echoed,
    // and never thrown away by the mode change.
#ifdef Q_OS_WIN
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool haveMode = GetConsoleMode(input, &mode);
    if (haveMode)
        SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
    write(Stream::Error, prompt.toLocal8Bit());
    QString typed;
    bool ok = false;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0)
            break;
        ok = true;
        if (c == L'\r' || c == L'\n')
            break;
        typed.append(QChar(c));
    }
    if (haveMode)
        SetConsoleMode(input, mode);
    *password = typed.toUtf8();
    typed.fill(QChar(0));
    write(Stream::Error, "\n");
    return ok;
#else
    struct termios quiet;
    const bool haveMode = tcgetattr(STDIN_FILENO, &g_savedMode) == 0;
    void (*previousInt)(int) = SIG_DFL;
    void (*previousTerm)(int) = SIG_DFL;
    void (*previousHup)(int) = SIG_DFL;
    if (haveMode) {
        quiet = g_savedMode;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        previousInt = std::signal(SIGINT, restoreAndReraise);
        previousTerm = std::signal(SIGTERM, restoreAndReraise);
        previousHup = std::signal(SIGHUP, restoreAndReraise);
        g_echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    write(Stream::Error, prompt.toLocal8Bit());
    const bool ok = readLine(password);
    if (haveMode) {
        if (g_echoOff)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedMode);
        g_echoOff = 0;
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        std::signal(SIGHUP, previousHup);
    } else {
        write(Stream::Error, "\n");
    }
    return ok;
#endif
}

void wipe(QByteArray* bytes)
{
    if (!bytes->isEmpty())
        OPENSSL_cleanse(bytes->data(), size_t(bytes->size()));
    bytes->clear();
}

void write(Stream stream, const QByteArray& bytes)
{
    FILE* file = fileOf(stream);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

} // namespace Terminal
