#pragma once

#include "platform/terminal.h"

#include <QString>

// The tool's two kinds of line: results on standard output, errors prefixed with its name on
// standard error.
namespace Output {

inline void printLine(const QString& text)
{
    Terminal::write(Terminal::Stream::Output, (text + QLatin1Char('\n')).toLocal8Bit());
}

inline void printError(const QString& text)
{
    Terminal::write(Terminal::Stream::Error, (QStringLiteral("vaultrix-cli: ") + text + QLatin1Char('\n')).toLocal8Bit());
}

} // namespace Output
