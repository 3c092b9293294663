#include "platform/privatefiles.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

bool makeOwnerOnly(const QString& path)
{
#ifdef Q_OS_WIN
    return QFileInfo::exists(path);
#else
    return chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
#endif
}

bool makeOwnerOnly(QFileDevice& file)
{
#ifdef Q_OS_WIN
    return file.isOpen();
#else
    return file.handle() >= 0 && fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
#endif
}

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
#endif
}

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    // The store there is the registry; files are committed by QSaveFile, which flushes them.
    return true;
#else
    return fsync(file.handle()) == 0;
#endif
}

bool writePrivateFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write shows in write()'s result rather than at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    if (!makeOwnerOnly(file)) {
        *error = QStringLiteral("cannot make the file private");
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Platform
