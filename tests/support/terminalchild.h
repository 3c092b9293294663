#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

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

// Runs a program on a new pseudo terminal: its controlling terminal, its output streams, and its
// standard input unless pipedInput is given (then a pipe carrying those bytes). Each reply is
// typed, with a line feed, once its prompt has appeared after the previous one.
TerminalRun runInTerminal(const QString& program, const QStringList& arguments, const QList<TerminalReply>& replies,
                          const std::optional<QByteArray>& pipedInput = std::nullopt, int timeoutMs = 60000);
#endif
