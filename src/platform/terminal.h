#pragma once

#include <QByteArray>
#include <QString>

// What the command line tool takes from the console: whether a standard stream is a terminal,
// its width, and a password read without echo. The rest of the tool reads the same on every
// platform.
namespace Platform {

enum class Stream { Input, Output, Error };

bool isTerminal(Stream stream);

// Columns of the terminal on standard error; 80 when unknown.
int terminalColumns();

// How many columns the character takes on a terminal: 2 for a wide one (CJK ideographs, kana,
// Hangul, full-width forms), 0 for a combining mark or a zero-width one, else 1. The C library's
// answer where the locale gives one, a table of the wide ranges elsewhere.
int characterColumns(char32_t character);
// The columns of the whole text (no control characters), a lone surrogate taking one.
int textColumns(QStringView text);

// Where passwords come from, one line each, read byte by byte without a stdio buffer, so that
// no copy of a password stays behind in one and no byte after its line is consumed.
class PasswordSource
{
public:
    // The controlling terminal when the process has one, whatever its standard input is (a
    // list of files under xargs, say): the prompt goes there and echo is off while typing.
    // Without one (cron, a service): standard input, no prompt.
    PasswordSource();
    // The lines of the file at path, "-" standing for standard input; no prompt.
    explicit PasswordSource(const QString& path);
    ~PasswordSource();
    PasswordSource(const PasswordSource&) = delete;
    PasswordSource& operator=(const PasswordSource&) = delete;

    // False with the reason when the file cannot be opened.
    bool open(QString* error);
    bool isTerminal() const { return m_terminal; }
    // The next password, without its line ending. False when nothing could be read (end of
    // input before any byte, or a read error).
    bool read(const QString& prompt, QByteArray* password);

private:
    QString m_path;
    bool m_automatic = true;
    bool m_opened = false;
    bool m_terminal = false;
    bool m_owned = false;
    qintptr m_handle = -1; // a file descriptor; on Windows a console handle in terminal mode
};

// One password from PasswordSource(): the controlling terminal, else standard input.
bool readPassword(const QString& prompt, QByteArray* password);

// Overwrites the bytes before the buffer is released.
void wipe(QByteArray* bytes);

// Writes to standard output or standard error and flushes, so lines reach a pipe in order.
void write(Stream stream, const QByteArray& bytes);
// The same for data that must arrive whole (a key written to standard output): false when not
// every byte could be written (a closed pipe, a full disk).
bool writeAll(Stream stream, const QByteArray& bytes);

} // namespace Platform
