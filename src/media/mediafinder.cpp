#include "media/mediafinder.h"

#include "media/mediafile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

bool MediaFinder::isMediaName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The decryption's own suffix table, read in any letter case.
    return !MediaFile::outputExtension(fileName.mid(dot + 1).toUpper()).isEmpty();
}

QStringList MediaFinder::find(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        QStringList found;
        QDirIterator it(QDir::cleanPath(path), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (isMediaName(it.fileName()))
                found.append(file);
        }
        std::sort(found.begin(), found.end());
        files.append(found);
    }
    return files;
}
