#include "platform/terminal.h"

#include "platform/filecopy.h"
#include "platform/filesearch.h"

#include <QChar>
#include <QFile>
#include <QStringView>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace Platform {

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

// Grows the line without leaving a copy of its bytes in a released buffer.
void appendByte(QByteArray* line, char c)
{
    if (line->size() >= line->capacity()) {
        QByteArray bigger;
        bigger.reserve(std::max<qsizetype>(256, line->capacity() * 2));
        bigger.append(*line);
        wipe(line);
        line->swap(bigger);
    }
    line->append(c);
}

// Reads one byte; 1 for a byte, 0 at the end, -1 on an error.
int readByte(qintptr handle, char* c)
{
#ifdef Q_OS_WIN
    return _read(int(handle), c, 1);
#else
    for (;;) {
        const ssize_t got = ::read(int(handle), c, 1);
        if (got >= 0 || errno != EINTR)
            return int(got);
    }
#endif
}

// One line, without "\n" or "\r\n".
bool readLine(qintptr handle, QByteArray* line)
{
    line->clear();
    line->reserve(256);
    bool readAny = false;
    for (;;) {
        char c = 0;
        const int got = readByte(handle, &c);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        readAny = true;
        if (c == '\n')
            break;
        appendByte(line, c);
    }
    if (line->endsWith('\r'))
        line->chop(1);
    return readAny;
}

#ifdef Q_OS_WIN
void writeConsole(HANDLE console, const QString& text)
{
    DWORD written = 0;
    WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written, nullptr);
}

// The console's mode outlives the program: it is the console's, and the shell the user goes back
// to reads with it. So echo comes back on every way out of a prompt, Ctrl-C and Ctrl-Break
// included, whose handler thread may end the process while the read still waits.
HANDLE g_quietConsole = INVALID_HANDLE_VALUE;
DWORD g_savedConsoleMode = 0;

BOOL WINAPI restoreConsoleMode(DWORD)
{
    if (g_quietConsole != INVALID_HANDLE_VALUE)
        SetConsoleMode(g_quietConsole, g_savedConsoleMode);
    return FALSE; // the handlers registered before this one decide what the event does
}

// Line input without echo on the console input while it lives (line input, which echo needs
// anyway, so that a line always ends in CR LF); the mode as it was afterwards.
class QuietConsole
{
public:
    explicit QuietConsole(HANDLE input)
        : m_input(input)
    {
        DWORD mode = 0;
        if (!GetConsoleMode(input, &mode))
            return;
        m_saved = mode;
        g_savedConsoleMode = mode;
        g_quietConsole = input;
        m_handled = SetConsoleCtrlHandler(&restoreConsoleMode, TRUE);
        m_lineInput = SetConsoleMode(input, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
        m_quiet = true;
    }
    ~QuietConsole()
    {
        if (!m_quiet)
            return;
        SetConsoleMode(m_input, m_saved);
        if (m_handled)
            SetConsoleCtrlHandler(&restoreConsoleMode, FALSE);
        g_quietConsole = INVALID_HANDLE_VALUE;
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

    // Whether the LF after a CR is sure to follow.
    bool lineInput() const { return m_lineInput; }

private:
    HANDLE m_input;
    DWORD m_saved = 0;
    bool m_quiet = false;
    bool m_handled = false;
    bool m_lineInput = false;
};
#else
struct termios g_savedMode;
volatile sig_atomic_t g_echoOff = 0;
volatile sig_atomic_t g_terminalFd = -1;

// Ctrl-C at the prompt must not leave the user's terminal without echo.
void restoreAndReraise(int signalNumber)
{
    if (g_echoOff)
        tcsetattr(g_terminalFd, TCSAFLUSH, &g_savedMode);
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

int terminalColumns()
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

namespace {

// East Asian Wide and Fullwidth characters, and the emoji blocks terminals draw two columns wide.
bool isWide(char32_t c)
{
    static constexpr char32_t kRanges[][2] = {
        { 0x1100, 0x115F },   { 0x231A, 0x231B },   { 0x2329, 0x232A },   { 0x23E9, 0x23EC },
        { 0x2E80, 0x303E },   { 0x3041, 0x33FF },   { 0x3400, 0x4DBF },   { 0x4E00, 0x9FFF },
        { 0xA000, 0xA4CF },   { 0xA960, 0xA97F },   { 0xAC00, 0xD7A3 },   { 0xF900, 0xFAFF },
        { 0xFE10, 0xFE19 },   { 0xFE30, 0xFE6F },   { 0xFF00, 0xFF60 },   { 0xFFE0, 0xFFE6 },
        { 0x1F300, 0x1F64F }, { 0x1F900, 0x1F9FF }, { 0x20000, 0x2FFFD }, { 0x30000, 0x3FFFD },
    };
    for (const auto& range : kRanges) {
        if (c >= range[0] && c <= range[1])
            return true;
    }
    return false;
}

int tableColumns(char32_t c)
{
    if (c == 0x200B || (c >= 0x200C && c <= 0x200F) || c == 0x2060 || c == 0xFEFF)
        return 0;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return 0;
    default:
        return isWide(c) ? 2 : 1;
    }
}

} // namespace

int characterColumns(char32_t character)
{
#ifndef Q_OS_WIN
    // Under a locale that cannot encode the character (C, say) the C library says -1, though
    // the terminal still draws it.
    if (character <= char32_t(WCHAR_MAX)) {
        const int width = ::wcwidth(wchar_t(character));
        if (width >= 0)
            return width;
    }
#endif
    return tableColumns(character);
}

int textColumns(QStringView text)
{
    int total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            ++total;
            continue;
        }
        total += characterColumns(c);
    }
    return total;
}

PasswordSource::PasswordSource() = default;

PasswordSource::PasswordSource(const QString& path)
    : m_path(path)
    , m_automatic(false)
{
}

PasswordSource::~PasswordSource()
{
    if (!m_owned)
        return;
#ifdef Q_OS_WIN
    if (m_terminal)
        CloseHandle(HANDLE(m_handle));
    else
        _close(int(m_handle));
#else
    ::close(int(m_handle));
#endif
}

bool PasswordSource::open(QString* error)
{
    if (m_opened)
        return true;
    m_opened = true;
    m_handle = 0; // standard input
    if (m_automatic) {
#ifdef Q_OS_WIN
        const HANDLE console = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
            m_handle = qintptr(console);
            m_terminal = m_owned = true;
        } else if (console != INVALID_HANDLE_VALUE) {
            CloseHandle(console);
        }
#else
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal >= 0 && isatty(terminal)) {
            m_handle = terminal;
            m_terminal = m_owned = true;
        } else {
            if (terminal >= 0)
                ::close(terminal);
            // A terminal that is not the controlling one still gets no echo.
            m_terminal = isatty(STDIN_FILENO) != 0;
        }
#endif
        return true;
    }
    if (m_path == QLatin1String("-"))
        return true;
#ifdef Q_OS_WIN
    const int file = _wopen(reinterpret_cast<const wchar_t*>(m_path.utf16()), _O_RDONLY | _O_BINARY);
#else
    const int file = ::open(Platform::nativePath(m_path).constData(), O_RDONLY | O_CLOEXEC);
#endif
    if (file < 0) {
        *error = Platform::errorText(errno);
        m_opened = false;
        return false;
    }
    m_handle = file;
    m_owned = true;
    return true;
}

bool PasswordSource::read(const QString& prompt, QByteArray* password)
{
    password->clear();
    QString error;
    if (!open(&error))
        return false;
    if (!m_terminal)
        return readLine(m_handle, password);

    // Echo goes off before the prompt appears: what is typed as soon as it shows is never echoed,
    // and never thrown away by the mode change.
#ifdef Q_OS_WIN
    const HANDLE input = HANDLE(m_handle);
    std::optional<QuietConsole> quiet(std::in_place, input);
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE promptTo = output != INVALID_HANDLE_VALUE ? output : GetStdHandle(STD_ERROR_HANDLE);
    writeConsole(promptTo, prompt);
    QString typed;
    typed.reserve(256);
    bool ok = false;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0)
            break;
        ok = true;
        if (c == L'\r' && quiet->lineInput()) {
            // Its LF, which would otherwise end the next password before a key is pressed.
            ReadConsoleW(input, &c, 1, &read, nullptr);
            break;
        }
        if (c == L'\r' || c == L'\n')
            break;
        typed.append(QChar(c));
    }
    quiet.reset();
    *password = typed.toUtf8();
    typed.fill(QChar(0));
    writeConsole(promptTo, QStringLiteral("\n"));
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    return ok;
#else
    const int terminal = int(m_handle);
    struct termios quiet;
    const bool haveMode = tcgetattr(terminal, &g_savedMode) == 0;
    void (*previousInt)(int) = SIG_DFL;
    void (*previousTerm)(int) = SIG_DFL;
    void (*previousHup)(int) = SIG_DFL;
    if (haveMode) {
        quiet = g_savedMode;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        g_terminalFd = terminal;
        previousInt = std::signal(SIGINT, restoreAndReraise);
        previousTerm = std::signal(SIGTERM, restoreAndReraise);
        previousHup = std::signal(SIGHUP, restoreAndReraise);
        g_echoOff = tcsetattr(terminal, TCSAFLUSH, &quiet) == 0;
    }
    // Standard input may be a terminal opened for reading only; the prompt then goes to standard error.
    const int promptTo = m_owned ? terminal : STDERR_FILENO;
    // A prompt that cannot be shown changes nothing read.
    Platform::writeAll(promptTo, prompt.toLocal8Bit());
    const bool ok = readLine(terminal, password);
    if (haveMode) {
        if (g_echoOff)
            tcsetattr(terminal, TCSAFLUSH, &g_savedMode);
        g_echoOff = 0;
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        std::signal(SIGHUP, previousHup);
    } else {
        Platform::writeAll(promptTo, QByteArrayLiteral("\n"));
    }
    return ok;
#endif
}

bool readPassword(const QString& prompt, QByteArray* password)
{
    PasswordSource source;
    return source.read(prompt, password);
}

void wipe(QByteArray* bytes)
{
    if (!bytes->isEmpty())
        OPENSSL_cleanse(bytes->data(), size_t(bytes->size()));
    bytes->clear();
}

bool writeAll(Stream stream, const QByteArray& bytes)
{
    FILE* file = fileOf(stream);
    const size_t put = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    return std::fflush(file) == 0 && put == size_t(bytes.size()) && !std::ferror(file);
}

void write(Stream stream, const QByteArray& bytes)
{
    FILE* file = fileOf(stream);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

} // namespace Platform
