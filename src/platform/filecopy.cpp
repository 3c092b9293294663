#include "platform/filecopy.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace Platform {

namespace {

// Buffer size when the body cannot be copied inside the kernel.
constexpr qint64 kCopyChunkSize = 1024 * 1024;

bool copyWithBuffer(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error)
{
    QByteArray buffer(int(qMin(kCopyChunkSize, end - begin)), Qt::Uninitialized);
    if (!input.seek(begin) || !output.seek(begin)) {
        *error = QStringLiteral("seek failed");
        return false;
    }
    for (qint64 position = begin; position < end;) {
        const qint64 wanted = qMin<qint64>(buffer.size(), end - position);
        const qint64 got = input.read(buffer.data(), wanted);
        if (got <= 0) {
            *error = got == 0 ? QStringLiteral("input ended early")
                              : QStringLiteral("read failed: %1").arg(input.errorString());
            return false;
        }
        if (output.write(buffer.constData(), got) != got) {
            *error = QStringLiteral("write failed: %1").arg(output.errorString());
            return false;
        }
        position += got;
    }
    return true;
}

} // namespace

#ifdef Q_OS_LINUX
bool copyFileRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error)
{
    const int in = input.handle();
    const int out = output.handle();
    posix_fadvise(in, begin, end - begin, POSIX_FADV_SEQUENTIAL);
    qint64 position = begin;
    while (position < end) {
        qint64 dataStart = lseek(in, position, SEEK_DATA);
        qint64 dataEnd = end;
        if (dataStart < 0) {
            if (errno == ENXIO)
                return true; // only a hole is left; the output is resized over it
            dataStart = position; // no hole information: copy everything
        } else {
            const qint64 hole = lseek(in, dataStart, SEEK_HOLE);
            if (hole > dataStart)
                dataEnd = qMin(hole, end);
        }
        if (dataStart >= end)
            return true;
        loff_t from = dataStart;
        loff_t to = dataStart;
        while (from < dataEnd) {
            const ssize_t copied = copy_file_range(in, &from, out, &to, size_t(dataEnd - from), 0);
            if (copied > 0)
                continue;
            if (copied == 0) {
                *error = QStringLiteral("input ended early");
                return false;
            }
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM
                || errno == ETXTBSY) {
                if (!copyWithBuffer(input, output, from, dataEnd, error))
                    return false;
                break;
            }
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        position = dataEnd;
    }
    return true;
}
#else
bool copyFileRange(QFile& input, QFile& output, qint64 begin, qint64 end, QString* error)
{
    return copyWithBuffer(input, output, begin, end, error);
}
#endif

bool renameOver(const QString& from, const QString& to, QString* error)
{
#ifdef Q_OS_WIN
    std::error_code code;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(), QFileInfo(to).filesystemFilePath(), code);
    if (code) {
        *error = QString::fromStdString(code.message());
        return false;
    }
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    return true;
}

} // namespace Platform
