#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// A program run on a pseudo terminal of its own, as a user at a terminal runs it: the terminal
// is its controlling terminal and its output streams, and its standard input unless pipedInput
// is given (then a pipe carrying those bytes). The test reads what it shows and types into it;
// waiting for a prompt tells the test where the program stands, without sleeping. Linux only;
// started() is false elsewhere.
class TerminalChild
{
public:
    TerminalChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  const std::optional<QByteArray>& pipedInput = std::nullopt);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    bool started() const { return m_started; }
    // Reads until the screen shows text after what earlier waits consumed; false on timeout or
    // when the program ends first.
    bool waitFor(const QByteArray& text, int timeoutMs = 60000);
    // Types a line and Return.
    bool typeLine(const QByteArray& line);
    // Waits for the end; the exit code, or -1 when it crashed or ran past the time.
    int finish(int timeoutMs = 60000);
    QByteArray screen() const { return m_screen; }
    // The terminal's echo setting now; nothing when it cannot be read.
    std::optional<bool> echoOn() const;

private:
    void readAvailable(int waitMs);

    QProcess m_process;
    int m_master = -1;
    bool m_started = false;
    bool m_closed = false;
    QByteArray m_screen;
    qsizetype m_consumed = 0;
};

struct TerminalRun
{
    int status = -1;
    int answered = 0;       // prompts answered
    bool modeKnown = false; // the terminal's settings could be read once the program had gone
    bool echoAfterwards = false;
    QByteArray screen; // everything the program wrote to the terminal
};

// A prompt to wait for and the line typed once it has appeared.
using TerminalReply = QPair<QByteArray, QByteArray>;

// Runs a program in a TerminalChild and types each reply once its prompt has appeared after the
// previous one.
TerminalRun runInTerminal(const QString& program, const QStringList& arguments, const QList<TerminalReply>& replies,
                          const std::optional<QByteArray>& pipedInput = std::nullopt, int timeoutMs = 60000);
