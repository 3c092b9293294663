#pragma once

#include <QString>

namespace Media {

// How messages and per-file reasons set off a name, path or argument: 'text'.
inline QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The text with every character that is not printable written as an escape: "\n", "\r", "\t",
// "\\" for a backslash, "\xHH" for other control characters and for the bytes of a name that
// are not valid UTF-8, "\uHHHH" for C1 controls, line and paragraph separators and surrogates
// without their other half. How the command line shows names, and run reports keep them.
QString printable(const QString& text);
// The text printable made this from; false in ok for text that printable cannot have made.
QString fromPrintable(const QString& text, bool* ok);

} // namespace Media
