#pragma once

// Small pieces both benchmark programs use.

#include <QDir>
#include <QString>
#include <QTextStream>

namespace BenchSupport {

constexpr qint64 kMiB = 1024 * 1024;

inline QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Each run starts from an empty output folder, so no run pays for removing another's files.
inline bool emptyFolder(const QString& path)
{
    QDir dir(path);
    return dir.removeRecursively() && QDir().mkpath(path);
}

} // namespace BenchSupport
