/*
 * Writes key data to a path of the user's choice, once the path is known to be free or a regular
 * file and to lie outside the store's folder. The path is first followed to the file it leads to,
 * and both the folder check and the write use that target. The platform layer's answer is then
 * mapped to a KeyFileResult.
 */
#include "keys/keyfiles.h"

#include "platform/userfiles.h"

#include <QDir>
#include <QFileInfo>

namespace Keys {

namespace {

// The folder as the file system resolves it, links and "..": the way the user spelt it says
// nothing about where it is.
QString resolvedFolder(const QString& folder)
{
    // Empty for a folder that does not exist; the cleaned absolute path then stands in, with its
    // links unresolved.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

bool isInside(const QString& folder, const QString& outer)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    // The slash keeps "/a/store2" from counting as inside "/a/store"; a root folder already ends
    // in one.
    return folder.compare(outer, sensitivity) == 0
           || folder.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'), sensitivity);
}

} // namespace

KeyFileResult writeKeyFile(const QString& path, const QByteArray& data, bool ownerOnly, bool replace, const QString& storeFolder)
{
    KeyFileResult result;
    QString target = path;
    switch (Platform::pathKind(path)) {
    case Platform::PathKind::Missing:
        break;
    case Platform::PathKind::RegularFile:
        target = QFileInfo(path).canonicalFilePath();
        break;
    case Platform::PathKind::DanglingLink:
    case Platform::PathKind::Other:
        result.outcome = KeyFileOutcome::NotARegularFile;
        return result;
    }
    // An empty storeFolder switches this check off.
    if (!storeFolder.isEmpty() && isInside(resolvedFolder(QFileInfo(target).absolutePath()), resolvedFolder(storeFolder))) {
        result.outcome = KeyFileOutcome::InStoreFolder;
        return result;
    }
    switch (Platform::writeUserFile(target, data, ownerOnly, replace, &result.readableByOthers, &result.error)) {
    case Platform::UserFileWrite::Written:
        result.outcome = KeyFileOutcome::Written;
        break;
    case Platform::UserFileWrite::Exists:
        result.outcome = KeyFileOutcome::Exists;
        break;
    case Platform::UserFileWrite::Failed:
        result.outcome = KeyFileOutcome::NotWritten;
        break;
    }
    return result;
}

} // namespace Keys
