#pragma once

#include <QString>

// Every line vaultrix-cli prints goes through here, so that a file name can neither break a line
// (one file is always one line) nor send control sequences to the terminal.
namespace Cli {

// The text with every character that is not printable written as an escape: "\n", "\r", "\t",
// "\\" for a backslash, "\xHH" for other control characters and for the bytes of a name that
// are not valid UTF-8, "\uHHHH" for C1 controls, line and paragraph separators and surrogates
// without their other half.
QString printable(const QString& text);

// A line on standard output.
void line(const QString& text);
// "vaultrix-cli: " and the text, a line on standard error.
void error(const QString& text);

} // namespace Cli
