#pragma once

#include <QJsonObject>
#include <QString>

// Every line vaultrix-cli prints goes through here, so that a file name can neither break a line
// (one file is always one line) nor send control sequences to the terminal.
namespace Cli {

// Media::printable: every character that is not printable written as an escape ("\n", "\\",
// "\xHH" for a byte of a name that is not valid UTF-8, ...).
QString printable(const QString& text);

// A line on standard output.
void line(const QString& text);
// The object as one line of compact JSON on standard output, in UTF-8 whatever the locale: the
// names in it are escaped by whoever made it, the rest by JSON itself.
void jsonLine(const QJsonObject& object);
// "vaultrix-cli: " and the text, a line on standard error.
void error(const QString& text);

} // namespace Cli
