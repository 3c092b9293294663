#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// A program run on a pseudo terminal of its own, as a user at a terminal runs it: the test
// reads what it shows and types into it. Waiting for a prompt tells the test where the program
// stands, without sleeping. Linux only; started() is false elsewhere.
class TerminalChild
{
public:
    TerminalChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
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

private:
    void readAvailable(int waitMs);

    QProcess m_process;
    int m_master = -1;
    bool m_started = false;
    bool m_closed = false;
    QByteArray m_screen;
    qsizetype m_consumed = 0;
};
