#include "media/mediafinder.h"

#include "media/mediafile.h"
#include "platform/filesearch.h"

#include <QDir>

namespace Media {

bool MediaFinder::isMediaName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The decryption's own suffix table, read in any letter case.
    return !Media::outputExtension(fileName.mid(dot + 1).toUpper()).isEmpty();
}

namespace {

// The file at path, with a second path to read it by when Qt cannot open its own; false, with
// the problem added, when no such path can be had.
bool addFile(const QString& path, const QString& relativePath, MediaFinder::Result* result)
{
    MediaFinder::Found found{ path, path, relativePath, nullptr };
    if (!Platform::isExactPath(path)) {
        QString reason;
        found.alias = Platform::FileAlias::open(path, &reason);
        if (!found.alias) {
            result->problems.append({ path, reason });
            return false;
        }
        found.openPath = found.alias->path();
    }
    result->files.append(found);
    return true;
}

} // namespace

MediaFinder::Result MediaFinder::search(const QStringList& paths)
{
    Result result;
    for (const QString& path : paths) {
        const QString error = Platform::pathError(path);
        if (!error.isEmpty()) {
            result.problems.append({ path, error });
            continue;
        }
        // By the real bytes: an operand that is not valid UTF-8 is found as a folder search
        // finds such a name.
        if (!Platform::isFolder(path)) {
            addFile(path, QString(), &result);
            continue;
        }
        const QString folder = QDir::cleanPath(path);
        const Platform::FolderListing listing = Platform::listFiles(folder, &isMediaName);
        for (const Platform::FolderListing::Error& unreadable : listing.errors)
            result.problems.append({ unreadable.path, unreadable.reason });
        if (listing.files.isEmpty() && listing.errors.isEmpty())
            result.problems.append({ path, QStringLiteral("no encrypted media found") });
        const qsizetype prefix = folder.endsWith(QLatin1Char('/')) ? folder.size() : folder.size() + 1;
        for (const QString& file : listing.files)
            addFile(file, file.mid(prefix), &result);
    }
    return result;
}

} // namespace Media
