#pragma once

// Small pieces both benchmark programs use.

#include "testencryptor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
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

inline double secondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// count inputs of fileSize bytes each, encrypted for key, at pattern with %1 the four-digit
// number first, first + 1, ...; each from its own seed, firstSeed on. Empty when one could not
// be written.
inline QStringList makeInputs(const QString& pattern, int count, int first, qint64 fileSize, EVP_PKEY* key,
                              quint32 firstSeed)
{
    QStringList inputs;
    for (int i = 0; i < count; ++i) {
        inputs << pattern.arg(first + i, 4, 10, QLatin1Char('0'));
        if (!TestEncryptor::writeLarge(inputs.last(), fileSize - TestEncryptor::kTrailerSize,
                                       TestEncryptor::forKeys({ key }, firstSeed + quint32(i))))
            return {};
    }
    return inputs;
}

} // namespace BenchSupport
