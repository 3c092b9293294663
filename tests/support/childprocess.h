#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

struct ChildResult
{
    // The exit code, or -1 when the program did not start, crashed or ran past the time limit.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class QProcess;

// On Windows, has the process started without a console, so that a program that asks the
// console for a password reads standard input instead (as a Unix one without a controlling
// terminal does). Nothing elsewhere.
void startWithoutConsole(QProcess& process);

// Runs a program to its end with input on its standard input (closed afterwards), so that a
// password can be handed over without appearing on a command line. The program runs without a
// controlling terminal.
ChildResult runChild(const QString& program, const QStringList& arguments, const QByteArray& input,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                     int timeoutMs = 120000);

// How a program the test started itself ended, its output as local 8-bit text.
struct ProcessRun
{
    bool crashed = false;
    int status = -1; // the exit code
    QString out;
    QString err;
};

// Waits for a started process to end, killing it after two minutes.
ProcessRun finishProcess(QProcess& process);

// The vaultrix-cli of the build under test (CTest hands every test VAULTRIX_BUILD_DIR).
QString vaultrixCliPath();
