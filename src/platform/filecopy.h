#pragma once

#include <QFile>
#include <QString>

// File operations whose fast or atomic form differs between operating systems.
namespace Platform {

// Copies [begin, end) of input to the same offsets of output: inside the kernel where it can,
// skipping holes of a sparse input (the caller sizes the output over a trailing hole), else
// through a bounded buffer. False with error set when a read or write fails or the input ends
// early.
bool copyFileRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error);

// Renames from over to, replacing an existing file in one step.
bool renameOver(const QString& from, const QString& to, QString* error);

} // namespace Platform
