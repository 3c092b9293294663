#pragma once

#include <QString>
#include <QStringList>

// Turns the PATH operands of "decrypt" into the list of files to process.
class MediaFinder
{
public:
    // Files stay as given, whatever their suffix, so the procedure reports each one. Folders
    // are searched recursively for media names, each folder's finds sorted by path; hidden
    // entries are skipped, symbolic links to folders are not followed (no loops).
    static QStringList find(const QStringList& paths);

    // Whether the name ends in ".JP_", ".DN_" or ".MO_" in any letter case. A lower-case
    // ".jp_" is not a suffix the decryption accepts, but a folder search still picks it up
    // so that it is reported as failed instead of silently left encrypted.
    static bool isMediaName(const QString& fileName);
};
