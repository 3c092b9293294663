#pragma once

#include <QByteArray>
#include <QString>

// What the command line tool takes from the console: whether a standard stream is a terminal,
// its width, and a password read without echo. The rest of the tool reads the same on every
// platform.
namespace Terminal {

enum class Stream { Input, Output, Error };

bool isTerminal(Stream stream);

// Columns of the terminal on standard error; 80 when unknown.
int columns();

// Reads one password. From a terminal: prompt on standard error, echo off while typing.
// Otherwise: the first line of standard input, without its line ending. False when nothing
// could be read (end of input before any byte, or a read error).
bool readPassword(const QString& prompt, QByteArray* password);

// Overwrites the bytes before the buffer is released.
void wipe(QByteArray* bytes);

// Writes to standard output or standard error and flushes, so lines reach a pipe in order.
void write(Stream stream, const QByteArray& bytes);

} // namespace Terminal
