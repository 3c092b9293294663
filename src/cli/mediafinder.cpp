/*
 * Turns a mixed list of paths into a flat list of files. A folder is searched with its subfolders
 * and filtered by suffix, while anything else passes through unchecked, so a path that does not
 * exist still reaches the caller.
 */
#include "cli/mediafinder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

bool MediaFinder::isMediaName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = fileName.mid(dot + 1);
    for (const char* known : { "JP_", "DN_", "MO_" }) {
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
        // The iterator promises no order, so each folder's finds are sorted by path. The operands
        // keep their own order, and a file reached through two of them is listed twice.
        std::sort(found.begin(), found.end());
        files.append(found);
    }
    return files;
}
