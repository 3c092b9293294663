#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QByteArray>
#include <QString>
#include <QStringList>

struct TerminalRun
{
    int status = -1;
    bool answered = false;
    bool modeKnown = false; // the terminal's settings could be read once the program had gone
    bool echoAfterwards = false;
    QByteArray screen;           // everything the program wrote to the terminal
};

// Runs a program on a new pseudo terminal, its controlling terminal and all three standard
// streams, and types answer and a line feed once prompt has appeared.
TerminalRun runInTerminal(const QString& program, const QStringList& arguments, const QByteArray& prompt,
                          const QByteArray& answer, int timeoutMs = 60000);
#endif
