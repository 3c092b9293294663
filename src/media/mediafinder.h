#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Platform {
class FileAlias;
}

namespace Media {

// Turns the PATH operands of "decrypt" and "inspect" into the list of files to process, and
// says which operands gave nothing.
class MediaFinder
{
public:
    struct Found
    {
        // The file as the user knows it: the operand, or the folder operand and the path below
        // it. A byte of a name that is not valid UTF-8 stands as U+DC80 + byte.
        QString path;
        // What reads the file: path itself, or another path to it when path cannot be opened.
        QString openPath;
        // Below the folder operand it was found in; empty for a file operand.
        QString relativePath;
        std::shared_ptr<const Platform::FileAlias> alias; // keeps openPath valid
    };
    struct Problem
    {
        QString path;
        QString reason; // "No such file or directory", "no encrypted media found", ...
    };
    struct Result
    {
        QList<Found> files;
        QList<Problem> problems;
    };

    // Files stay as given, whatever their suffix, so the procedure reports each one. Folders
    // are searched recursively for media names, each folder's finds sorted by path; hidden
    // entries are skipped, symbolic links to folders are not followed (no loops). Names are
    // found by their real bytes, also when those are not valid UTF-8.
    static Result search(const QStringList& paths);

    // Whether the name ends in ".JP_", ".DN_" or ".MO_" in any letter case. A lower-case
    // ".jp_" is not a suffix the decryption accepts, but a folder search still picks it up
    // so that it is reported as failed instead of silently left encrypted.
    static bool isMediaName(const QString& fileName);
};

} // namespace Media
