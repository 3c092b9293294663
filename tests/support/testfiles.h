#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Whole-file reads and writes for setting up and checking test files. Inline, so that what
// builds the test encryptor's source alone needs nothing more.
namespace TestFiles {

// Replaces the file's contents with data; false unless all of it was written.
inline bool write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size() && file.flush();
}

// The file's contents; empty when it cannot be read.
inline QByteArray read(const QString& path)
{
    // An empty name would only earn a warning from QFile.
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name in the folder, hidden and system ones too, by name.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The entries besides the run reports every decrypt run leaves (tst_runreport checks those).
inline QStringList entriesBesideReports(const QString& folder)
{
    QStringList found = entries(folder);
    found.removeIf([](const QString& name) { return name.startsWith(QLatin1String("vaultrix-report-")); });
    return found;
}

// Every file under folder, hidden ones included, relative to it and sorted, besides the run
// reports every decrypt run leaves.
inline QStringList filesBesideReports(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!it.next().section(QLatin1Char('/'), -1).startsWith(QLatin1String("vaultrix-report-")))
            out << QDir(folder).relativeFilePath(it.filePath());
    }
    out.sort();
    return out;
}

// A temporary folder on tmpfs, another file system than the default temporary folder's, so that
// a copy into it cannot happen inside the kernel; null where /dev/shm is not writable.
inline std::unique_ptr<QTemporaryDir> otherFileSystemDir()
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return nullptr;
    return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vaultrix-XXXXXX"));
}

// Whether anyone but the owner may read, write or enter it, by its mode.
inline bool openToOthers(const QString& path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFile::permissions(path) & others) != QFileDevice::Permissions();
}

} // namespace TestFiles
