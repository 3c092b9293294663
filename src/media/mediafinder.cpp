#include "media/mediafinder.h"

#include "media/mediafile.h"
#include "platform/filesearch.h"

#include <QDir>
#include <QFileInfo>

bool MediaFinder::isMediaName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The decryption's own suffix table, read in any letter case.
    return !MediaFile::outputExtension(fileName.mid(dot + 1).toUpper()).isEmpty();
}

MediaFinder::Result MediaFinder::search(const QStringList& paths)
{
    Result result;
    for (const QString& path : paths) {
        const QString error = Platform::pathError(path);
        if (!error.isEmpty()) {
            result.problems.append({ path, error });
            continue;
        }
        if (!QFileInfo(path).isDir()) {
            result.files.append({ path, path, QString(), nullptr });
            continue;
        }
        const QString folder = QDir::cleanPath(path);
        const Platform::FolderListing listing = Platform::listFiles(folder, &isMediaName);
        for (const Platform::FolderListing::Error& unreadable : listing.errors)
            result.problems.append({ unreadable.path, unreadable.reason });
        if (listing.files.isEmpty() && listing.errors.isEmpty())
            result.problems.append({ path, QStringLiteral("no encrypted media found") });
        const qsizetype prefix = folder.endsWith(QLatin1Char('/')) ? folder.size() : folder.size() + 1;
        for (const QString& file : listing.files) {
            Found found{ file, file, file.mid(prefix), nullptr };
            if (!Platform::isExactPath(file)) {
                QString reason;
                found.alias = Platform::FileAlias::open(file, &reason);
                if (!found.alias) {
                    result.problems.append({ file, reason });
                    continue;
                }
                found.openPath = found.alias->path();
            }
            result.files.append(found);
        }
    }
    return result;
}
